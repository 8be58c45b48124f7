/*
 * Checks how the system plugin derives, keeps and guards the device identifier, and what it reads
 * of the machine. The identifier tests run from the digest helpers (md5Hex, appSpecificId),
 * through the placeholder check that decides when computeDeviceId calls its fallback, to
 * loadOrCreateDeviceId, which keeps the identifier in a uid file under the application folder,
 * followed by a comma and a check tag. LinuxSystemInfoTest points createLinuxSystemInfo at two
 * temporary folders, one serving as the system root and one as the user's data folder. Every file
 * the facility reads or writes is therefore made by the test itself.
 */
#include "DeviceId.h"
#include "PluginFrame.h"
#include "SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace system_plugin;

namespace {

// A path that cannot be opened gives an empty string, because the stream then yields no bytes.
std::string readAll(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path &path, const std::string &content)
{
    // Parent folders are made first, so a test can place a file deep in a tree that does not exist
    // yet; binary mode writes bytes such as NUL or 0xFF unchanged.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// True only for exactly 32 lowercase hex digits, the shape of an MD5 hex digest; an uppercase
// letter or any other character fails.
bool isIdentifier(const std::string &text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The last two checks show that the input is hashed with its full length: an embedded NUL does not
// end it, so "a\0b" and "a" give different digests.
TEST(DeviceId, Md5HexIsLowercaseRfc1321)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex(std::string("a\0b", 3)), md5Hex(std::string("a\0b", 3)));
    EXPECT_NE(md5Hex(std::string("a\0b", 3)), md5Hex("a"));
}

TEST(DeviceId, PlaceholderUuidsInAnyLetterCase)
{
    // Letter case does not matter and the empty string counts as a placeholder, but a leading
    // space or the form without dashes is not recognised.
    const std::pair<const char *, bool> rows[] = {
        {"", true},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"03000200-0400-0500-0006-000700080009", true},
        {"FEFEFEFE-FEFE-FEFE-FEFE-FEFEFEFEFEFE", true},
        {"fefefefe-FEFE-fefe-FEFE-fefefefefefe", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"4C4C4544-0042-3510-8052-B4C04F565931", false},
        {" 00000000-0000-0000-0000-000000000000", false},
        {"00000000000000000000000000000000", false},
    };
    for (const auto &[text, placeholder] : rows)
        EXPECT_EQ(isPlaceholderUuid(text), placeholder) << '"' << text << '"';
}

// Derived as machine-id(5) asks (HMAC-SHA256 keyed by the machine's id over this app's id,
// marked as a version 4 UUID); the digests are those of `systemd-id128 machine-id
// --app-specific=8c8d62c51d8e425bab864492657c5353` and of Python's hmac for the same inputs.
TEST(DeviceId, TheIdentifierIsAppSpecific)
{
    // The uppercase and lowercase spellings of one UUID give the same identifier, so letter case
    // in the source does not change the result.
    const std::pair<const char *, const char *> rows[] = {
        {"b08dfa6083e7567a1921a715000001fb", "3acbc4fa5f1647bea689bfb7fe06d6ab"},
        {"4C4C4544-0042-3510-8052-B4C04F565931", "efaa0d76a4184f1b8f89594cc04fa1b1"},
        {"4c4c4544-0042-3510-8052-b4c04f565931", "efaa0d76a4184f1b8f89594cc04fa1b1"},
        {"machine", "b92af607697848e2aeec932b7d3bcc56"},
        {"", "7a1fb0faed8d45ca82211fc7d8b2e55d"},
    };
    for (const auto &[source, identifier] : rows) {
        SCOPED_TRACE(source);
        EXPECT_EQ(appSpecificId(source), identifier);
        // Never the plain digest of the source, which any program can compute alike.
        EXPECT_NE(appSpecificId(source), md5Hex(source));
    }

    // The fallback counts its calls. It runs only for a placeholder or empty source, the second
    // and third calls, and its answer "machine" gives the same identifier as the "machine" row
    // above.
    int fallbacks = 0;
    auto fallback = [&] {
        ++fallbacks;
        return std::string("machine");
    };
    EXPECT_EQ(computeDeviceId("4C4C4544-0042-3510-8052-B4C04F565931", fallback), "efaa0d76a4184f1b8f89594cc04fa1b1");
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(computeDeviceId("03000200-0400-0500-0006-000700080009", fallback), "b92af607697848e2aeec932b7d3bcc56");
    EXPECT_EQ(computeDeviceId("", fallback), "b92af607697848e2aeec932b7d3bcc56");
    EXPECT_EQ(fallbacks, 2);
}

// load() calls loadOrCreateDeviceId with the temporary folder as base and a compute function that
// counts its calls and returns `fresh`, so a test can tell whether the cache was read or the
// identifier computed again.
class DeviceIdCacheTest : public testing::Test {
protected:
    std::string load()
    {
        return loadOrCreateDeviceId(base(), [this] {
            ++computed;
            return fresh;
        });
    }
    std::string base() const { return data.path().toStdString(); }
    std::string cacheFile() const { return base() + "/cn.fenmoor.book/uid"; }

    // The cache content this library writes for `identifier`.
    std::string cacheFor(const std::string &identifier)
    {
        // Writes into a second temporary folder so the fixture's own cache is left untouched; the
        // answer is the exact bytes the library writes, which is what a replaced file must equal.
        QTemporaryDir other;
        loadOrCreateDeviceId(other.path().toStdString(), [&] { return identifier; });
        return readAll(other.path().toStdString() + "/cn.fenmoor.book/uid");
    }

    QTemporaryDir data;
    // Any 32-digit hex value serves as the computed identifier; a test changes it to see whether a
    // later load reads the file instead.
    std::string fresh = md5Hex("hardware");
    int computed = 0;
};

TEST_F(DeviceIdCacheTest, FirstCallComputesAndLaterCallsReadTheFile)
{
    EXPECT_EQ(load(), fresh);
    EXPECT_EQ(computed, 1);
    const std::string written = readAll(cacheFile());
    // The file holds the identifier, a comma and a 32-digit tag. With a 32-character identifier
    // the comma sits at index 32 and the tag begins at index 33.
    EXPECT_EQ(written.substr(0, 33), fresh + ",");
    EXPECT_TRUE(isIdentifier(written.substr(33))) << written;

    fresh = md5Hex("new hardware"); // a valid file is never rewritten
    EXPECT_EQ(load(), md5Hex("hardware"));
    EXPECT_EQ(load(), md5Hex("hardware"));
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(readAll(cacheFile()), written);
}

TEST_F(DeviceIdCacheTest, FilesThatFailTheCheckAreReplaced)
{
    // The tag is everything after the first comma of a file written for "any first piece".
    const std::string valid = cacheFor("any first piece");
    const std::string tag = valid.substr(valid.find(',') + 1);
    struct Row {
        std::string content;
        bool accepted;
    };
    const Row rows[] = {
        {valid, true},
        {",," + valid + ",", true},
        {"any first piece,,," + tag, true},
        {valid + "\n", false},
        {valid + ",extra", false},
        {"Any first piece," + tag, false},
        {"any first piece," + md5Hex("any first piece"), false},
        // Kept by an earlier build, whose identifier other programs could compute alike.
        {"any first piece," + md5Hex("any first piececn.fenmoor.book/uid-tag"), false},
        {"any first piece", false},
        {"", false},
        {std::string("\xFF\xFE\0,", 4), false},
    };
    // Accepted rows are read without computing and are left byte for byte as they were. Rejected
    // rows are computed once and rewritten to exactly what the library writes for `fresh`. The
    // rows show that extra commas around the two parts are tolerated, while a newline, trailing
    // text, a change of letter case or a plain digest as tag is not.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.content);
        writeFile(cacheFile(), row.content);
        computed = 0;
        EXPECT_EQ(load(), row.accepted ? "any first piece" : fresh);
        EXPECT_EQ(computed, row.accepted ? 0 : 1);
        EXPECT_EQ(readAll(cacheFile()), row.accepted ? row.content : cacheFor(fresh));
    }
}

TEST_F(DeviceIdCacheTest, WithoutAWritableFolderTheIdentifierIsStillAnswered)
{
    // The application folder's place is taken by a file, so nothing can be kept.
    writeFile(base() + "/cn.fenmoor.book", "not a folder");
    // Folder creation fails, so nothing is kept and each load computes again, two in all. An empty
    // base likewise still yields an answer.
    EXPECT_EQ(load(), fresh);
    EXPECT_EQ(load(), fresh);
    EXPECT_EQ(computed, 2);

    computed = 0;
    EXPECT_EQ(loadOrCreateDeviceId("", [&] { ++computed; return fresh; }), fresh);
    EXPECT_EQ(computed, 1);
}

// "0700" and the like.
std::string modeOf(const std::string &path)
{
    // "%04o" prints the permission bits as four octal digits, and the mask drops any bits outside
    // them.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(std::filesystem::status(path).permissions() & std::filesystem::perms::mask));
    return text;
}

// The identifier is the user's alone: a new folder and file are made so, and those an earlier
// version left readable by others are narrowed, with a line saying so; a valid file keeps its
// identifier.
TEST_F(DeviceIdCacheTest, TheFolderAndTheFileAreTheUsersAlone)
{
    const std::string folder = base() + "/cn.fenmoor.book";
    struct Case {
        const char *name;
        std::optional<std::string> content; // an earlier version's file, readable by others
        std::string identifier;
    };
    const std::string kept = cacheFor("kept");
    const Case cases[] = {
        {"first start", std::nullopt, fresh},
        {"an earlier version's valid file", kept, "kept"},
        {"an earlier version's damaged file", "damaged", fresh},
    };
    // Each case starts from a removed folder. Cases with an earlier file first loosen the folder
    // to 0755 and the file to 0644, so both narrowing lines are expected; the damaged file is also
    // reported as narrowed while being replaced. A first start prints nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        if (c.content) {
            writeFile(cacheFile(), *c.content);
            std::filesystem::permissions(folder, std::filesystem::perms(0755));
            std::filesystem::permissions(cacheFile(), std::filesystem::perms(0644));
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(load(), c.identifier);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(modeOf(folder), "0700");
        EXPECT_EQ(modeOf(cacheFile()), "0600");
        const std::string said = c.content ? "[SystemPlugin] narrowed the rights of " + folder
                + " from 0755 to 0700\n[SystemPlugin] narrowed the rights of " + cacheFile()
                + " from 0644 to 0600\n"
                                           : "";
        EXPECT_EQ(printed, said);
    }
}

TEST_F(DeviceIdCacheTest, MissingFoldersAreCreated)
{
    const std::string nested = base() + "/a/b";
    // appFolderPath creates every missing folder on the way, intermediate ones too, each with mode
    // 0700. An empty name answers the folder itself.
    EXPECT_EQ(appFolderPath(nested, ""), nested + "/cn.fenmoor.book");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(nested + "/cn.fenmoor.book")).isDir());
    EXPECT_EQ(appFolderPath(nested, "uid"), nested + "/cn.fenmoor.book/uid");
    for (const std::string &made : {base() + "/a", nested, nested + "/cn.fenmoor.book"})
        EXPECT_EQ(modeOf(made), "0700") << made;
}

// The Linux facility over a made-up system tree.
class LinuxSystemInfoTest : public testing::Test {
protected:
    // A new facility on each call, so each check sees what a fresh run would read.
    std::unique_ptr<SystemInfo> info()
    {
        return createLinuxSystemInfo({root.path().toStdString(), data.path().toStdString()});
    }
    void put(const std::string &relative, const std::string &content)
    {
        writeFile(root.path().toStdString() + "/" + relative, content);
    }

    QTemporaryDir root;
    QTemporaryDir data;
};

TEST_F(LinuxSystemInfoTest, OsVersionAndModelFromTheSystemFiles)
{
    // With no system files, each part falls back to "unknown" (OS) or empty (model), and the parts
    // are joined by " / ".
    EXPECT_EQ(info()->osVersion(), "unknown / unknown");
    EXPECT_EQ(info()->modelName(), " / ");

    // With nothing in etc, the usr/lib copy is read and its single quotes are stripped; the kernel
    // release loses its trailing newline.
    put("usr/lib/os-release", "NAME=Debian\nPRETTY_NAME='Debian (vendor)'\n");
    put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    EXPECT_EQ(info()->osVersion(), "Debian (vendor) / 6.1.0-18-amd64");

    // Once present, etc/os-release wins. Its double quotes are stripped and escaped inner quotes
    // are unescaped.
    put("etc/os-release",
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm) \\\"x\\\"\"\nID=debian\n");
    EXPECT_EQ(info()->osVersion(), "Debian GNU/Linux 12 (bookworm) \"x\" / 6.1.0-18-amd64");
    put("etc/os-release", "PRETTY_NAME=Arch\n");
    EXPECT_EQ(info()->osVersion(), "Arch / 6.1.0-18-amd64");

    // Surrounding spaces and the newline are trimmed on both sides.
    put("sys/class/dmi/id/sys_vendor", "  LENOVO \n");
    EXPECT_EQ(info()->modelName(), "LENOVO / ");
    put("sys/class/dmi/id/product_name", "20XW004GGE\n");
    EXPECT_EQ(info()->modelName(), "LENOVO / 20XW004GGE");
}

TEST_F(LinuxSystemInfoTest, DeviceIdComesFromTheProductUuidOrTheMachineIdAndIsKept)
{
    // The product UUID is a placeholder, so the identifier comes from the machine id and equals
    // the first row of TheIdentifierIsAppSpecific.
    put("etc/machine-id", "b08dfa6083e7567a1921a715000001fb\n");
    put("sys/class/dmi/id/product_uuid", "03000200-0400-0500-0006-000700080009\n");
    const std::string expected = "3acbc4fa5f1647bea689bfb7fe06d6ab";
    EXPECT_EQ(info()->deviceId(), expected);
    EXPECT_TRUE(QFile::exists(data.path() + "/cn.fenmoor.book/uid"));

    // Kept across runs (a new facility object), even once the sources change.
    put("etc/machine-id", "something else\n");
    EXPECT_EQ(info()->deviceId(), expected);

    // Once the kept file is gone, a real product UUID is used instead of the machine id.
    QDir(data.path()).removeRecursively();
    put("sys/class/dmi/id/product_uuid", "4C4C4544-0042-3510-8052-B4C04F565931\n");
    EXPECT_EQ(info()->deviceId(), "efaa0d76a4184f1b8f89594cc04fa1b1");
}

} // namespace
