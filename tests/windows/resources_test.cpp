// SPDX-License-Identifier: MIT
// The program carries its resources: the ones Explorer, the task bar and the
// updater read from the file.
#include "expected_signing_key.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Reads the resources linked into the running test program and compares them with the values
// expected of it. The version block is read from the executable's file, and an empty vector stands
// for a failure at any step, so a test checks for that before it passes the block to stringValue.
// The manifest, the icon images and the signing key are looked up in the loaded module instead,
// with resourceText copying out their bytes.
std::vector<BYTE> versionInfoOfThisProgram()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data()))
        block.clear();
    return block;
}

// Looks a field up in the string table for language 0409 and code page 04e4. A field that is
// absent or has no length gives "(missing)", which then shows in the failed comparison.
std::wstring stringValue(std::vector<BYTE> &block, const std::wstring &name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904e4\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
        return L"(missing)";
    // The length counts the closing null: "Kestrova" is reported as 9, and 8 characters are kept.
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

std::string resourceText(const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    // The size comes from the resource and not from a terminator, so binary data such as a PNG,
    // with zero bytes inside, is copied whole.
    return std::string(static_cast<const char *>(LockResource(loaded)), SizeofResource(nullptr, found));
}

TEST(Resources, VersionBlockNamesTheProductAndItsRelease)
{
    std::vector<BYTE> block = versionInfoOfThisProgram();
    ASSERT_FALSE(block.empty());
    const std::pair<const wchar_t *, const wchar_t *> expected[] = {
        { L"CompanyName", L"Halvern" },
        { L"FileDescription", L"Kestrova" },
        { L"InternalName", L"Kestrova" },
        { L"ProductName", L"Kestrova" },
        { L"OriginalFilename", L"kestrova.exe" },
        { L"FileVersion", L"0.1.9.13" },
        { L"ProductVersion", L"0.1.9.13" },
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(stringValue(block, name), value) << "field " << std::string(name, name + wcslen(name));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root query gives the fixed, numeric part of the block. The pointer leads into block,
    // which must stay alive and unchanged while fixed is used.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xfeef04bdu);
    EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwFileVersionLS, (9u << 16) | 13u);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
    // Here the length is in bytes, and one language and code page pair is two words, so 4. The
    // pair must agree with the 040904e4 in stringValue's query.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04e4);
}

TEST(Resources, ManifestRunsAsInvokerPerMonitorAwareOnWindows10AndLater)
{
    const std::string manifest = resourceText(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(R"(level="asInvoker" uiAccess="false")"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

TEST(Resources, IconIsThereAt48Pixels)
{
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 48, 48, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap {};
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, 48);
    EXPECT_EQ(bitmap.bmHeight, 48);
    // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted apart from the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);

    // The group lists an image made for 48 pixels, not only one to scale.
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    // This picks the closest image in the group, which need not be an exact match. The size read
    // from the image itself settles that below.
    const int id = LookupIconIdFromDirectoryEx(static_cast<PBYTE>(LockResource(LoadResource(nullptr, group))), TRUE, 48, 48, 0);
    HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    ASSERT_NE(image, nullptr);
    const std::string png = resourceText(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    // A PNG has an 8-byte signature and an 8-byte chunk header, then width at 16 and height at 20,
    // four bytes each: 24 in all.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The casts keep bytes from 0x80 up from turning negative before the shift. The bytes 00 00 00
    // 30 give 48.
    const auto bigEndian = [&png](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16)
            | (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(bigEndian(16), 48u);
    EXPECT_EQ(bigEndian(20), 48u);
}

TEST(Resources, UpdateSigningKeyIsTheOneTheBuildWasGiven)
{
    const std::string key = resourceText(L"DSAPUB", L"DSAPEM");
    EXPECT_EQ(key, kExpectedSigningKey);
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(key.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
}

} // namespace
