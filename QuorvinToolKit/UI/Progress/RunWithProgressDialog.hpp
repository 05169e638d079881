// Runs a long operation off the main thread under a cancellable progress dialog and hands
// its value or error to a completion on the main thread.
//
//   qtk::ui::runWithProgressDialog<Mask>(window, label,
//       [](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) { ... },
//       [](qtk::ui::ProgressOutcome<Mask> outcome) { ... });
//
// The operation runs on a global dispatch queue. It may report progress only from work it
// queues on dispatch::mainQueue(); such work queued before it returns runs before the
// dialog goes. The dialog shows only when the operation still runs 0.1 s after the start:
// as a sheet of the parent window, or application-modal without one (Qt's nested loop
// keeps servicing the main queue meanwhile). Cancel cancels the token; the operation
// decides whether to stop, usually by throwing CancellationError, which then reaches the
// completion like any other error. The outcome is written as one line on standard output;
// the dialog has ended before the completion runs.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <chrono>
#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

class QWidget;

namespace qtk::ui {

template <typename T>
using ProgressOutcome = std::expected<T, std::exception_ptr>;

template <typename T>
using ProgressOperation = std::function<T(ProgressIndicator&, const CancellationToken&)>;

namespace detail {

// The debug form of an outcome: success(value) or failure(message).
template <typename T>
std::string describeSuccess(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return "success(\"" + std::string(std::string_view(value)) + "\")";
    } else if constexpr (requires(std::ostream & out, const T& v) { out << v; }) {
        std::ostringstream out;
        out << value;
        return "success(" + out.str() + ")";
    } else {
        return "success(…)";
    }
}
std::string describeFailure(const std::exception_ptr& error);

// The typeless run: `work` runs on the worker thread and returns the outcome's debug form;
// `finished` runs on the main thread once the dialog has ended.
void runWithProgressDialog(QWidget* modalFor, std::string label,
                           std::function<std::string(ProgressIndicator&, const CancellationToken&)> work,
                           std::function<void()> finished);

} // namespace detail

template <typename T>
void runWithProgressDialog(QWidget* modalFor, std::string label, ProgressOperation<T> operation,
                           std::function<void(ProgressOutcome<T>)> completion) {
    auto outcome = std::make_shared<std::optional<ProgressOutcome<T>>>();
    detail::runWithProgressDialog(
        modalFor, std::move(label),
        [outcome, operation = std::move(operation)](ProgressIndicator& progress, const CancellationToken& token) {
            try {
                outcome->emplace(operation(progress, token));
                return detail::describeSuccess<T>(***outcome);
            } catch (...) {
                outcome->emplace(std::unexpected(std::current_exception()));
                return detail::describeFailure(std::current_exception());
            }
        },
        [outcome, completion = std::move(completion)] { completion(std::move(**outcome)); });
}

// Runs work on a global dispatch queue and waits for it on the main thread, which called.
// Work that ends within `delay` shows nothing, and no events run meanwhile; longer work shows
// an application-modal progress dialog with the label until it ends (Qt's nested loop keeps
// servicing the main queue). Cancel, offered only when `cancellable`, cancels the token; the
// work decides whether to stop. What the work throws is thrown here.
//
// `meanwhile`, when given, runs on this thread while the work runs, before the wait (the
// delay still counts from the start): what the caller can make ready for the work's result.
// The work is waited for whatever `meanwhile` does; the work's error is thrown before one of
// `meanwhile`.
void runShowingProgressAfter(std::chrono::milliseconds delay, std::string label, bool cancellable,
                             const std::function<void(ProgressIndicator&, const CancellationToken&)>& work,
                             const std::function<void()>& meanwhile = {});

} // namespace qtk::ui
