// Loading the configured skin, and what the user is told when that fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "TempFolder.h"
#include "skin/SkinLoader.h"
#include "resource.h"

using namespace tavoro;
using tavoro::test::CMessageBoxWatcher;
using tavoro::test::CTempFolder;

namespace {

// Copies the skin resource out of the running test program, so that tests can write it to disk
// whole or cut short. The resource memory belongs to the module and is not freed.
std::vector<std::uint8_t> BuiltInBytes() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(IDR_DEFAULTSKIN), MAKEINTRESOURCEW(10));
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, info)));
    return std::vector<std::uint8_t>(data, data + SizeofResource(module, info));
}

// An empty part is found in any text, so a caller with nothing to look for has to skip the check.
bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

} // namespace

TEST(LoadSkinFile, ReadsAGoodFileLikeTheBuiltInCopy) {
    CTempFolder folder;
    const std::wstring path = folder / L"good.skin";
    ASSERT_TRUE(CTempFolder::Write(path, BuiltInBytes()));
    CSkinObject fromFile, builtIn;
    // The loaders return the failure, if there was one; an empty result means the skin was read.
    EXPECT_FALSE(LoadSkinFile(path, fromFile));
    ASSERT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), builtIn));
    EXPECT_EQ(fromFile.m_strTitle, builtIn.m_strTitle);
    EXPECT_EQ(fromFile.m_sizeInitial, builtIn.m_sizeInitial);
    EXPECT_EQ(fromFile.m_arrButtons.size(), builtIn.m_arrButtons.size());
    EXPECT_EQ(fromFile.m_rgnTopLeft, builtIn.m_rgnTopLeft);
}

TEST(LoadSkinFile, ReadsAFileThatAnEditorHoldsOpenForWriting) {
    CTempFolder folder;
    const std::wstring path = folder / L"open in an editor.skin";
    ASSERT_TRUE(CTempFolder::Write(path, BuiltInBytes()));
    // An editor keeps its file open for reading and writing and lets others read and write.
    HANDLE hEditor =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hEditor, INVALID_HANDLE_VALUE);
    CSkinObject skin;
    // The result is kept until the editor's handle is closed, so a failed check cannot leave the
    // file open. To succeed, the loader's own open has to permit the write access the editor
    // already holds; otherwise Windows reports a sharing violation.
    const auto failure = LoadSkinFile(path, skin);
    CloseHandle(hEditor);
    EXPECT_FALSE(failure) << (failure ? failure->strCause : L"");
    EXPECT_GT(skin.m_sizeInitial.cx, 0);
}

TEST(LoadSkinFile, NamesTheCauseOfEachFailure) {
    CTempFolder folder;
    const std::vector<std::uint8_t> bytes = BuiltInBytes();
    ASSERT_TRUE(CTempFolder::Write(folder / L"cut.skin",
                                   std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100)));
    ASSERT_TRUE(CTempFolder::Write(folder / L"empty.skin", {}));
    // A folder with a skin's name exists but cannot be read as a file, so it has to fail without
    // an offset.
    ASSERT_TRUE(CreateDirectoryW((folder / L"folder.skin").c_str(), nullptr));

    struct Case {
        std::wstring file;
        // True where the file could be read and its content was refused; false where the failure
        // came before any content was looked at.
        bool hasOffset;
        std::wstring causePart; // empty: any non-empty cause
    };
    const std::vector<Case> cases = {
        {L"absent.skin", false, L"(2)"},               // ERROR_FILE_NOT_FOUND
        {L"no such folder\\main.skin", false, L"(3)"}, // ERROR_PATH_NOT_FOUND
        {L"folder.skin", false, L""},
        {L"cut.skin", true, L""},
        {L"empty.skin", true, L""},
    };
    for (const Case& c : cases) {
        // Narrowing character by character is enough because all the names in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        CSkinObject skin;
        auto failure = LoadSkinFile(folder / c.file, skin);
        // The checks below look into the failure, so the test has to stop here if there is none.
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->strCause.empty());
        EXPECT_EQ(failure->nOffset.has_value(), c.hasOffset);
        if (c.hasOffset) {
            // The cut file holds 100 bytes, so an offset above 100 would point past its end. The
            // empty file is held to the same loose limit.
            EXPECT_LE(*failure->nOffset, 100u);
        }
        if (!c.causePart.empty()) {
            EXPECT_TRUE(Contains(failure->strCause, c.causePart));
        }
    }
}

TEST(LoadSkinFile, RefusesAFileAboveTheLimitWithoutReadingIt) {
    CTempFolder folder;
    const std::wstring path = folder / L"huge.skin";
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // One byte over the limit is the smallest size that must be refused. Moving the file pointer
    // and setting the end there gives the file its size without writing any content.
    size.QuadPart = LONGLONG(kMaxSkinFileSize) + 1;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    // The file was created with no sharing, so it must be closed first; otherwise the loader would
    // fail on the open and not on the size.
    CloseHandle(h);

    CSkinObject skin;
    auto failure = LoadSkinFile(path, skin);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->nOffset);
    // The cause has to state the file's actual size, limit plus one, which shows that the size
    // check refused it.
    EXPECT_TRUE(Contains(failure->strCause, std::to_wstring(kMaxSkinFileSize + 1)));
}

// The checks look for the path, cause and offset as parts of the text, so the wording around them
// may change freely.
TEST(FormatSkinFailure, NamesTheFileTheCauseAndTheOffset) {
    const std::wstring withOffset =
        FormatSkinFailure(L"C:\\A\\Skins\\blue.skin", {L"unexpected end of file", 4242});
    EXPECT_TRUE(Contains(withOffset, L"C:\\A\\Skins\\blue.skin"));
    EXPECT_TRUE(Contains(withOffset, L"unexpected end of file"));
    EXPECT_TRUE(Contains(withOffset, L"4242"));
    const std::wstring without =
        FormatSkinFailure(L"C:\\A\\Skins\\blue.skin", {L"File not found. (2)", std::nullopt});
    EXPECT_TRUE(Contains(without, L"File not found. (2)"));
    EXPECT_FALSE(Contains(without, L"\u504f\u79fb")); // no offset line for a file never read
}

TEST(LoadSkinOrBuiltIn, AGoodFileShowsNoMessage) {
    CTempFolder folder;
    const std::wstring path = folder / L"good.skin";
    ASSERT_TRUE(CTempFolder::Write(path, BuiltInBytes()));
    // The watcher has to exist before the load, so that a box shown during the call is noticed.
    CMessageBoxWatcher watcher;
    CSkinObject skin;
    LoadSkinOrBuiltIn(path, skin);
    // The pause gives a box that appears late time to be seen before the list is expected to be
    // empty.
    Sleep(200);
    EXPECT_TRUE(watcher.Texts().empty());
    EXPECT_FALSE(skin.m_strTitle.empty());
}

TEST(LoadSkinOrBuiltIn, ABadFileIsReportedOnceAndTheBuiltInSkinIsUsed) {
    CTempFolder folder;
    std::vector<std::uint8_t> bytes = BuiltInBytes();
    // Half of the bytes leave a file that opens normally but ends too early, so the failure comes
    // from the content and carries an offset.
    bytes.resize(bytes.size() / 2);
    const std::wstring path = folder / L"half.skin";
    ASSERT_TRUE(CTempFolder::Write(path, bytes));

    CSkinObject builtIn;
    ASSERT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), builtIn));

    CMessageBoxWatcher watcher;
    CSkinObject skin;
    LoadSkinOrBuiltIn(path, skin);
    Sleep(200);
    const auto texts = watcher.Texts();
    // Exactly one box is allowed, and texts[0] is read below, so any other count ends the test.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts[0], path));
    // Loading the same file directly yields the failure itself, so the message can be compared
    // with its real cause and offset instead of fixed text. This relies on the file failing the
    // same way both times.
    CSkinObject failed;
    auto failure = LoadSkinFile(path, failed);
    ASSERT_TRUE(failure && failure->nOffset);
    EXPECT_TRUE(Contains(texts[0], failure->strCause));
    EXPECT_TRUE(Contains(texts[0], std::to_wstring(*failure->nOffset)));

    EXPECT_EQ(skin.m_strTitle, builtIn.m_strTitle);
    EXPECT_EQ(skin.m_sizeInitial, builtIn.m_sizeInitial);
    // If buttons read from the broken file stayed in the list, the count would differ from the
    // clean built-in load.
    EXPECT_EQ(skin.m_arrButtons.size(), builtIn.m_arrButtons.size());
    EXPECT_EQ(skin.m_rgnBottomRight, builtIn.m_rgnBottomRight);
}
