// Keyed forms of the floating-point geometry types, as the platform writes them: each is
// an unkeyed list, never keyed. Point [x, y], Size [width, height], Vector [dx, dy],
// Rect [[x, y], [width, height]], AffineTransform [a, b, c, d, tx, ty].
// Header-only, and uses only the inline parts of the geometry types.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

namespace fnd {

template <>
struct Coding<cg::Point> {
    static void encode(Encoder& e, const cg::Point& p) {
        auto c = e.unkeyedContainer();
        c.encode(p.x);
        c.encode(p.y);
    }
    static cg::Point decode(const Decoder& d) {
        auto c = d.unkeyedContainer();
        const double x = c.decode<double>();
        return {x, c.decode<double>()};
    }
};

template <>
struct Coding<cg::Size> {
    static void encode(Encoder& e, const cg::Size& s) {
        auto c = e.unkeyedContainer();
        c.encode(s.width);
        c.encode(s.height);
    }
    static cg::Size decode(const Decoder& d) {
        auto c = d.unkeyedContainer();
        const double w = c.decode<double>();
        return {w, c.decode<double>()};
    }
};

template <>
struct Coding<cg::Vector> {
    static void encode(Encoder& e, const cg::Vector& v) {
        auto c = e.unkeyedContainer();
        c.encode(v.dx);
        c.encode(v.dy);
    }
    static cg::Vector decode(const Decoder& d) {
        auto c = d.unkeyedContainer();
        const double dx = c.decode<double>();
        return {dx, c.decode<double>()};
    }
};

template <>
struct Coding<cg::Rect> {
    static void encode(Encoder& e, const cg::Rect& r) {
        auto c = e.unkeyedContainer();
        c.encode(r.origin);
        c.encode(r.size);
    }
    static cg::Rect decode(const Decoder& d) {
        auto c = d.unkeyedContainer();
        const auto origin = c.decode<cg::Point>();
        return {origin, c.decode<cg::Size>()};
    }
};

template <>
struct Coding<cg::AffineTransform> {
    static void encode(Encoder& e, const cg::AffineTransform& t) {
        auto c = e.unkeyedContainer();
        for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) {
            c.encode(v);
        }
    }
    static cg::AffineTransform decode(const Decoder& d) {
        auto c = d.unkeyedContainer();
        cg::AffineTransform t;
        for (double* v : {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty}) {
            *v = c.decode<double>();
        }
        return t;
    }
};

} // namespace fnd
