// PSD and PSB files opened for what the layer needs of them: the header and the image
// resources (XMP 1060, EXIF 1058, IPTC 1028, ICC 1039, resolution 1005). Their pixels are
// the PSD reader's business, not this one's.
#include "Platform/imageio/Codec_p.hpp"

namespace imageio {

namespace {

constexpr std::uint16_t kResourceResolution = 1005;
constexpr std::uint16_t kResourceIPTC = 1028;
constexpr std::uint16_t kResourceICC = 1039;
constexpr std::uint16_t kResourceEXIF = 1058;
constexpr std::uint16_t kResourceXMP = 1060;

// The constructor does all the parsing, so a decoder that exists already holds its complete
// FrameInfo and the overrides below only answer from it.
class PSDDecoder final : public ImageSourceDecoder {
public:
    explicit PSDDecoder(const Bytes& data) {
        ByteReader r(data.span(), "PSD header");
        r.skip(4);
        const auto version = r.be(2);
        r.skip(6);
        const auto channels = r.be(2);
        const auto height = r.be(4);
        const auto width = r.be(4);
        const auto depth = r.be(2);
        const auto mode = r.be(2);
        // Version 2 is the PSB variant, which allows sides up to 300000. A width of 40000 passes
        // there and is rejected under any other version.
        const std::uint64_t maxSide = version == 2 ? 300000 : 30000;
        if (channels < 1 || channels > 56 || width < 1 || height < 1 || width > maxSide || height > maxSide) {
            fail(ImageIOErrorCode::corruptData, "PSD header: size or channel count out of range");
        }
        if (depth != 1 && depth != 8 && depth != 16 && depth != 32) {
            fail(ImageIOErrorCode::corruptData, "PSD header: unsupported depth");
        }
        m_info.width = static_cast<std::uint32_t>(width);
        m_info.height = static_cast<std::uint32_t>(height);
        m_info.bitsPerComponent = static_cast<std::uint32_t>(depth);
        m_info.isFloat = depth == 32;
        switch (mode) {
        // Bitmap, grayscale and duotone files all count as monochrome.
        case 0:
        case 1:
        case 8:
            m_info.colorModel = ColorModel::monochrome;
            break;
        case 2:
            m_info.colorModel = ColorModel::indexed;
            break;
        case 3:
            m_info.colorModel = ColorModel::rgb;
            break;
        case 4:
            m_info.colorModel = ColorModel::cmyk;
            break;
        case 9:
            m_info.colorModel = ColorModel::lab;
            break;
        default:
            m_info.colorModel = ColorModel::deviceN;
            break;
        }
        // Compares against the model chosen just above, so this has to follow the switch. With
        // three components for rgb, a file of 4 channels reports alpha and one of 3 does not.
        m_info.hasAlpha = int(channels) > colorComponentCount(m_info.colorModel);

        ByteReader colorData(data.span(), "PSD colour mode data");
        // The header fields read so far add up to 26 bytes, which is where the length of the
        // colour mode section stands.
        colorData.seek(r.offset());
        // The length is read first and the skip counts from behind it: a 768-byte palette takes
        // the reader from 26 to 30 and then to 798.
        colorData.skip(colorData.be(4));
        ByteReader section(data.span(), "PSD image resources");
        section.seek(colorData.offset());
        const auto length = section.be(4);
        // Confined to the section's own bytes, so remaining() below counts down to the end of the
        // resources and not of the file.
        ByteReader res(section.bytes(length), "PSD image resource");
        // The smallest block takes 12 bytes: signature 4, id 2, empty padded name 2, size 4. A
        // shorter tail is ignored.
        while (res.remaining() >= 12) {
            const auto signature = res.be(4);
            if (signature != 0x3842494D && signature != 0x4D655361 && signature != 0x41674867 &&
                signature != 0x50485554 && signature != 0x44435352) {
                fail(ImageIOErrorCode::corruptData, "PSD image resources: bad signature");
            }
            const auto id = static_cast<std::uint16_t>(res.be(2));
            const auto nameLength = res.be(1);
            // The length byte and the name together fill an even number of bytes. An empty name
            // skips 1 pad byte, a name of 3 skips 3, and a name of 4 skips 5.
            res.skip(nameLength + ((nameLength + 1) % 2));
            const auto size = res.be(4);
            const auto body = res.bytes(size);
            // Bodies of odd size carry a pad byte that size does not count. The remaining() test
            // accepts a last block that ends without it.
            if (size % 2 && res.remaining() > 0) {
                res.skip(1);
            }
            // When an id occurs twice, the later block replaces the earlier one.
            switch (id) {
            case kResourceXMP:
                m_info.blocks.xmp.assign(body.begin(), body.end());
                break;
            case kResourceEXIF:
                m_info.blocks.exif = Bytes(body);
                break;
            case kResourceIPTC:
                m_info.blocks.iptc.assign(body.begin(), body.end());
                break;
            case kResourceICC:
                m_info.icc = Bytes(body);
                break;
            case kResourceResolution:
                if (body.size() >= 16) {
                    ByteReader rr(body, "PSD resolution");
                    // Resolutions are 16.16 fixed point: 0x00480000 is 4718592, and divided by
                    // 65536 that gives 72.
                    const double h = double(rr.be(4)) / 65536.0;
                    // Steps over the two 16-bit display units between the horizontal and the
                    // vertical value.
                    rr.skip(4);
                    const double v = double(rr.be(4)) / 65536.0;
                    // Both values are stored or neither, so a zero in one leaves the previous pair
                    // untouched.
                    if (h > 0 && v > 0) {
                        m_info.dpiWidth = h;
                        m_info.dpiHeight = v;
                    }
                }
                break;
            default:
                break;
            }
        }
    }

    std::size_t count() const override { return 1; }
    const FrameInfo& info(std::size_t) override { return m_info; }
    // Always fails, whatever the index. Callers can use this decoder for info() only.
    Image decode(std::size_t, std::uint64_t) override {
        fail(ImageIOErrorCode::unsupportedType, "PSD: pixels are read by the PSD reader, not by an image source");
    }
    bool emptyMetadataWhenAbsent() const override { return true; }

private:
    FrameInfo m_info;
};

} // namespace

// Errors in the header or the resources surface here, during construction, and not at a later
// info() call.
std::unique_ptr<ImageSourceDecoder> makePSDDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<PSDDecoder>(data);
}

} // namespace imageio
