#include "DeviceId.h"

#include "embedding/PrivatePaths.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace system_plugin {

namespace {

constexpr char kAppFolderName[] = "cn.fenmoor.book";
constexpr char kCacheFileName[] = "uid";

// Appended to the identifier before hashing the cache file's tag. The tag tells a file this
// library wrote from a damaged or hand-edited one; a key hidden in the library could prove no
// more than that, so there is none to keep secret. It changed when the identifier became
// app-specific, so that a cached identifier of the older, linkable form is replaced.
constexpr std::string_view kTagSuffix = "cn.fenmoor.book/uid-tag/app-specific";

// This application's own id (machine-id(5)): it separates our identifier from every other
// application's derived from the same machine. Not a secret.
constexpr std::array<unsigned char, 16> kAppId{0x8c, 0x8d, 0x62, 0xc5, 0x1d, 0x8e, 0x42, 0x5b,
                                               0xab, 0x86, 0x44, 0x92, 0x65, 0x7c, 0x53, 0x53};

// The 16 bytes of a machine id or UUID text (hexadecimal digits, dashes ignored), or none.
std::optional<QByteArray> idBytes(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() != 32)
        return std::nullopt;
    return QByteArray::fromHex(QByteArray::fromStdString(digits));
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string cacheTag(std::string_view identifier)
{
    std::string tagged(identifier);
    tagged += kTagSuffix;
    return md5Hex(tagged);
}

std::string readWholeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return file.bad() ? std::string() : content.str();
}

} // namespace

std::string md5Hex(std::string_view bytes)
{
    QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

bool isPlaceholderUuid(std::string_view text)
{
    static constexpr std::array<std::string_view, 4> kPlaceholders{
        "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "03000200-0400-0500-0006-000700080009",
        "FEFEFEFE-FEFE-FEFE-FEFE-FEFEFEFEFEFE",
        "00000000-0000-0000-0000-000000000000",
    };
    if (text.empty())
        return true;
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::find(kPlaceholders.begin(), kPlaceholders.end(), upper) != kPlaceholders.end();
}

std::string appFolderPath(const std::string &baseFolder, const std::string &fileName)
{
    std::filesystem::path folder = std::filesystem::path(baseFolder) / kAppFolderName;
    host::makePrivateFolder(folder.lexically_normal().string()); // a failure shows when writing
    return fileName.empty() ? folder.string() : (folder / fileName).string();
}

std::string loadOrCreateDeviceId(const std::string &baseFolder,
                                 const std::function<std::string()> &computeDeviceId)
{
    if (baseFolder.empty())
        return computeDeviceId();
    const std::string folder = appFolderPath(baseFolder, "");
    const std::string path = appFolderPath(baseFolder, kCacheFileName);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        // An earlier version left both readable by others.
        for (const std::string &own : {folder, path}) {
            const std::string narrowed = host::narrowToOwner(own);
            if (!narrowed.empty())
                std::printf("[SystemPlugin] narrowed the rights of %s\n", narrowed.c_str());
        }
        std::fflush(stdout);
    }
    const std::string content = readWholeFile(path);
    if (!content.empty()) {
        std::vector<std::string> pieces = splitDroppingEmpty(content, ',');
        if (pieces.size() == 2 && pieces[1] == cacheTag(pieces[0]))
            return pieces[0];
    }
    std::string identifier = computeDeviceId();
    const std::string record = identifier + ',' + cacheTag(identifier);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // A short write leaves a record whose tag fails, replaced next time.
        [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
        ::close(fd);
    }
    return identifier;
}

std::string appSpecificId(std::string_view source)
{
    // As sd_id128_get_machine_app_specific(): HMAC-SHA256 keyed by the source id's bytes over
    // the application's id, its first 16 bytes marked as a version 4 UUID. A source that is not
    // such an id is keyed by its own bytes.
    const QByteArray key = idBytes(source).value_or(
        QByteArray(source.data(), static_cast<qsizetype>(source.size())));
    QByteArray id = QMessageAuthenticationCode::hash(
                        QByteArray(reinterpret_cast<const char *>(kAppId.data()), kAppId.size()), key,
                        QCryptographicHash::Sha256)
                        .left(16);
    id[6] = char((id[6] & 0x0F) | 0x40);
    id[8] = char((id[8] & 0x3F) | 0x80);
    return id.toHex().toStdString();
}

std::string computeDeviceId(const std::string &productUuid,
                            const std::function<std::string()> &fallbackText)
{
    return appSpecificId(isPlaceholderUuid(productUuid) ? fallbackText() : productUuid);
}

} // namespace system_plugin
