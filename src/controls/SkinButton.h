// A button drawn from a skin's bitmaps and shaped by its normal bitmap, with a hover look, a
// pressed look that follows the pointer over its shape, and check and radio kinds that keep
// their own state and move it on the click the button reports, whoever makes it (the mouse,
// the space bar, Enter, BM_CLICK, a screen reader).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/SkinButtonLogic.h"
#include "fw/GdiObject.h"
#include "fw/Wnd.h"

namespace tavoro {

struct CAccessibleSelf;

// Posted to the other buttons of a radio button's dialog group when it becomes checked.
inline constexpr UINT WM_SKINBUTTON_UNCHECK = WM_USER + 0x100;

class CxSkinButton : public CWnd {
  public:
    CxSkinButton();

    // Creates the button window (the system's button class, taken over from its first
    // message). The kind comes from the style's button type; the window is owner-drawn.
    bool Create(const wchar_t* pszCaption, DWORD dwStyle, const RECT& rc, HWND hParent, UINT nID);

    // Installs the three looks (each may be null) and cuts the window's shape from the normal
    // bitmap by the key colour, a COLORREF (one whose fourth byte is not 0 matches no pixel).
    // The bitmaps are borrowed: they must outlive the button, which never deletes them. The
    // shape goes to the window, which owns it. The window takes the normal bitmap's size.
    void SetSkin(HBITMAP hNormal, HBITMAP hDown, HBITMAP hOver, COLORREF crKey);
    void SetTextColor(COLORREF cr);
    // The display scale the button is drawn at (its looks come scaled already): the focus
    // rectangle's inset grows with it.
    void SetDpi(int dpi) { m_nDpi = dpi; }

    // What a screen reader calls the button, asked each time it reads it; without one the
    // system's answer (the window text) stands.
    void SetAccessibleName(std::function<std::wstring()> fnName);
    std::wstring GetAccessibleName() const;
    // What a screen reader is told the button is (an MSAA role: a page tab is selected while
    // checked, any other role pressed while pushed) and the name of its default action, which
    // clicks it. Without one the system's answers stand.
    void SetAccessibleRole(long nRole, std::wstring strDefaultAction);
    // Fills in the answers about the button a screen reader gets; false when it has none.
    bool GetAccessibleAnswers(CAccessibleSelf& self) const;

    SkinButtonKind GetKind() const { return m_nKind; }
    bool IsChecked() const { return m_bChecked; }
    bool IsMouseOver() const { return m_bMouseOver; }
    bool IsMouseDown() const { return m_bMouseDown; }
    HBITMAP GetNormalBitmap() const { return m_bmpNormal; }

    // The region of the bitmap's pixels whose colour differs from the key (see SetSkin), in
    // the bitmap's coordinates; empty without a bitmap or a device context.
    CRgn CreateRgnFromBitmap(HBITMAP hBitmap, COLORREF crKey) const;

  protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Draws itself on its own owner-draw requests, which the parent reflects here.
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& dis);

    void OnLButtonDown();
    void OnLButtonUp(POINT pt);
    void OnMouseMove(POINT pt);
    void OnMouseLeave();
    void OnSetFocus();
    void OnKillFocus();
    void OnKeyDown(UINT nChar, LPARAM lParam);
    void OnKeyUp(UINT nChar);
    LRESULT OnGetDlgCode(const MSG* pMsg);
    // The keyboard cues the window shows, as the system tells its children.
    void OnUpdateUIState(WORD action, WORD flags);
    void OnSetCheck(bool bCheck);

  private:
    // Whether a point of the client area is in the button's shape (its rectangle when it has
    // none): the button's own region decides, whatever window covers the point.
    bool IsOverSelf(POINT ptClient) const;
    // The click the system is about to report moves the check state first, so that the
    // parent sees the new state with the click.
    void ToggleOnClick(const CButtonRelease& release);
    bool IsPushed() const;
    // Whether the window has a border, an edge or scroll bars for the default paint to draw.
    bool HasNonClientArea() const;
    void Invalidate() const;
    void UncheckRadioGroup() const;
    void DrawLook(HDC hdc, const RECT& rc, UINT itemState) const;
    void DrawFocus(HDC hdc, const RECT& rc, const CSkinButtonLook& look) const;
    void DrawBitmap(HDC hdc, HBITMAP hBitmap, const RECT& rc) const;

    bool m_bChecked = false;
    SkinButtonKind m_nKind = SkinButtonKind::push;
    bool m_bMouseOver = false; // a leave notification is pending
    bool m_bMouseDown = false; // the left button went down here and has not come up
    bool m_bKeyDown = false;   // the space bar went down here and has not come up
    bool m_bInClick = false;   // inside BM_CLICK: its press and release are the system's
    // No focus rectangle until a keyboard action shows the cues (WM_UPDATEUISTATE): the
    // button keeps its own record, since not every system marks the item state (Wine does not).
    bool m_bHideFocus = true;
    // Borrowed from the skin; never deleted here.
    HBITMAP m_bmpNormal = nullptr;
    HBITMAP m_bmpDown = nullptr;
    HBITMAP m_bmpOver = nullptr;
    COLORREF m_crText;
    int m_nDpi = 96;
    // The shape last handed to the window, which owns it: kept only to know there is one.
    HRGN m_hRgn = nullptr;
    std::function<std::wstring()> m_fnAccessibleName;
    long m_nAccessibleRole = 0; // 0: the system's role
    std::wstring m_strDefaultAction;
};

} // namespace tavoro
