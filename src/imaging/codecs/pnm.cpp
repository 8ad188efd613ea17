/*
 * Reads PNM pictures into 8-bit RGB and writes raw grey or RGB files. The reader loads the whole
 * file and scans it once to count the comment lines just after the magic line. It then scans again
 * from the start with a fresh Scanner, skipping that many lines before reading width, height and
 * maximum value. The samples that follow are raw bytes or text numbers, and grey samples are
 * copied into all three channels. Both writers check their arguments and share writePnm for the
 * header and the data; the grey one first reduces each pixel through PgmGrey.
 */
#include "imaging/codecs/pnm.h"

#include "imaging/codecs/codecio.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Both sides must lie in 1 … 4096.
constexpr long long kMaxSide = 4096;

// The reader walks the file's bytes the way the C stream functions would, but never past the
// end and without a line buffer, so header lines of any length are skipped safely.
class Scanner
{
public:
    // Keeps only a pointer into bytes, so the array must outlive the scanner and stay unchanged.
    explicit Scanner(const QByteArray &bytes)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , m_size(std::size_t(bytes.size()))
    { }

    bool atEnd() const { return m_at >= m_size; }
    // -1 at the end, as EOF is with the C stream functions.
    int get() { return atEnd() ? -1 : m_data[m_at++]; }
    int peek() const { return atEnd() ? -1 : m_data[m_at]; }
    std::size_t position() const { return m_at; }
    std::size_t size() const { return m_size; }
    const unsigned char *data() const { return m_data; }

    void skipRestOfLine()
    {
        while (!atEnd() && m_data[m_at] != '\n')
            ++m_at;
        if (!atEnd())
            ++m_at;
    }
    static bool isSpace(int c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skipSpace()
    {
        while (!atEnd() && isSpace(m_data[m_at]))
            ++m_at;
    }
    // "%[^\n]\n": at least one character up to the line feed, then all white space after it.
    bool skipLineAndSpace()
    {
        if (atEnd() || m_data[m_at] == '\n')
            return false;
        skipRestOfLine();
        skipSpace();
        return true;
    }
    // "%d": white space, an optional sign and at least one digit; saturates on overflow.
    std::optional<long long> readInt()
    {
        skipSpace();
        std::size_t at = m_at;
        bool negative = false;
        if (at < m_size && (m_data[at] == '+' || m_data[at] == '-'))
            negative = m_data[at++] == '-';
        if (at >= m_size || m_data[at] < '0' || m_data[at] > '9')
            return std::nullopt;
        long long value = 0;
        for (; at < m_size && m_data[at] >= '0' && m_data[at] <= '9'; ++at)
            value = std::min(value * 10 + (m_data[at] - '0'), 1LL << 40);
        m_at = at;
        return negative ? -value : value;
    }

private:
    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The header is the magic, a comment line, "width height" and 255, each on its own line. Returns 0
// when the file cannot be opened or a write is short, and 1 only when closing leaves no error.
int writePnm(const QString &path, const char *magic, const std::uint8_t *data, qint64 count,
    int width, int height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QByteArray header = QByteArray(magic) + "\n# CREATOR: Tovimera\n"
        + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n";
    if (file.write(header) != header.size())
        return 0;
    if (file.write(reinterpret_cast<const char *>(data), count) != count)
        return 0;
    file.close();
    return file.error() == QFileDevice::NoError ? 1 : 0;
}

// Caps the pixel count at kImgMaxPixels, computed in 64 bits.
bool validArguments(const std::uint8_t *pixels, int width, int height)
{
    return pixels && width > 0 && height > 0 && qint64(width) * height <= kImgMaxPixels;
}

} // namespace

RgbImage ReadPnm(const QString &path, int *width, int *height)
{
    const auto bytes = imgio::ReadFileBytes(path);
    if (!bytes)
        return {};
    Scanner in(*bytes);
    const int p = in.get(), digit = in.get();
    if (p != 'P' || (digit != '2' && digit != '3' && digit != '5' && digit != '6'))
        return {};
    const bool colour = digit == '3' || digit == '6';
    const bool raw = digit == '5' || digit == '6';

    // Count the comment lines straight after the magic line.
    in.skipRestOfLine();
    int comments = 0;
    // Spaces and tabs may come before '#'. The first other character is consumed, which does no
    // harm because the second pass starts again from the beginning.
    for (;;) {
        int c = in.get();
        while (c == ' ' || c == '\t')
            c = in.get();
        if (c != '#')
            break;
        ++comments;
        in.skipRestOfLine();
    }

    // Again from the start: the magic line and the comments, then size and maximum value.
    Scanner header(*bytes);
    // Skips comments + 1 lines: with 2 comments, the magic line and both comment lines.
    for (int line = 0; line <= comments; ++line) {
        if (!header.skipLineAndSpace())
            return {};
    }
    const auto w = header.readInt();
    const auto h = header.readInt();
    // Negative sizes are refused with the too large ones; an empty picture is no picture.
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
        return {};
    const auto maxValue = header.readInt();
    // Only 8-bit samples with a maximum of exactly 255 are read.
    if (!maxValue || *maxValue != 255)
        return {};
    // Exactly one white-space character before raw samples.
    header.get();

    const int samples = colour ? 3 : 1;
    const std::size_t count = std::size_t(*w) * std::size_t(*h) * samples;
    std::vector<std::uint8_t> data;
    if (!imgio::TryResize(data, count))
        return {};
    // Copies at most the bytes left after the header; a short file copies fewer.
    if (raw) {
        const std::size_t available = header.size() - std::min(header.position(), header.size());
        std::memcpy(data.data(), header.data() + header.position(), std::min(count, available));
    } else {
        // Reading stops at the first thing that is not a number. Values wrap to their low 8 bits:
        // 300 is stored as 44.
        for (std::size_t i = 0; i < count; ++i) {
            const auto value = header.readInt();
            if (!value)
                break;
            data[i] = static_cast<std::uint8_t>(*value & 0xFF);
        }
    }

    RgbImage image;
    image.width = int(*w);
    image.height = int(*h);
    if (colour) {
        image.pixels = std::move(data);
    } else {
        if (!imgio::TryResize(image.pixels, count * 3))
            return {};
        for (std::size_t i = 0; i < count; ++i)
            image.pixels[3 * i] = image.pixels[3 * i + 1] = image.pixels[3 * i + 2] = data[i];
    }
    imglib::StoreSize(width, height, image.width, image.height);
    return image;
}

// A weighted sum truncated toward zero and held at 255 at most. Pure red 255 gives 54.23, stored
// as 54.
std::uint8_t PgmGrey(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    static constexpr float kRed = 0.212671f, kGreen = 0.71516f, kBlue = 0.072169f;
    const long double grey
        = (long double)green * kGreen + (long double)red * kRed + (long double)blue * kBlue;
    return static_cast<std::uint8_t>(std::min(grey, 255.0L));
}

int WritePgm(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!validArguments(pixels, width, height))
        return 0;
    const std::size_t count = std::size_t(width) * height;
    std::vector<std::uint8_t> grey(count);
    for (std::size_t i = 0; i < count; ++i)
        grey[i] = PgmGrey(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]);
    return writePnm(path, "P5", grey.data(), qint64(count), width, height);
}

// The pixels go out as they are, width × height × 3 bytes.
int WritePpm(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!validArguments(pixels, width, height))
        return 0;
    return writePnm(path, "P6", pixels, qint64(width) * height * 3, width, height);
}
