// The GDI owners delete exactly what they own, once, and selections are undone.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "fw/GdiObject.h"

using namespace tavoro;

namespace {

bool Alive(HGDIOBJ h) {
    return GetObjectType(h) != 0;
}

HBITMAP NewBitmap() {
    HDC screen = GetDC(nullptr);
    HBITMAP h = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    return h;
}

} // namespace

TEST(CGdiObject, DeletesWhatItOwnsWhenReplacedOrDestroyed) {
    HBITMAP first = NewBitmap();
    HBITMAP second = NewBitmap();
    {
        CBitmap bmp(first);
        EXPECT_TRUE(Alive(first));
        bmp.Attach(second);
        EXPECT_FALSE(Alive(first));
        EXPECT_TRUE(Alive(second));
        bmp.Attach(second); // the same handle again is not deleted
        EXPECT_TRUE(Alive(second));
    }
    EXPECT_FALSE(Alive(second));
}

TEST(CGdiObject, DetachHandsOwnershipOver) {
    HRGN rgn = CreateRectRgn(0, 0, 10, 10);
    {
        CRgn owner(rgn);
        HRGN given = owner.Detach();
        EXPECT_EQ(given, rgn);
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(Alive(rgn));
    DeleteObject(rgn);
}

TEST(CGdiObject, MovesOwnership) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH other = CreateSolidBrush(RGB(4, 5, 6));
    {
        CBrush a(brush);
        CBrush b(std::move(a));
        EXPECT_EQ(a.Get(), nullptr);
        EXPECT_EQ(b.Get(), brush);
        CBrush c(other);
        c = std::move(b);
        EXPECT_FALSE(Alive(other));
        EXPECT_EQ(c.Get(), brush);
        EXPECT_TRUE(Alive(brush));
    }
    EXPECT_FALSE(Alive(brush));
}

TEST(CSelectObject, PutsThePreviousObjectBackSoTheSelectedOneCanBeDeleted) {
    CMemoryDC dc(nullptr);
    ASSERT_TRUE(dc);
    const HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
    CBitmap bmp(NewBitmap());
    {
        CSelectObject select(dc, bmp);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bmp.Get());
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);
    HBITMAP h = bmp.Get();
    bmp.DeleteObject();
    EXPECT_FALSE(Alive(h));
}
