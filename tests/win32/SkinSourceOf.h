// Tests that write a variant of a loaded skin start from this: its sizes, title, key colour,
// margins and frame, and no buttons.
#pragma once

#include "core/SkinWriter.h"
#include "core/SkinObject.h"

namespace tavoro::test {

inline CSkinSource FrameSourceOf(const CSkinObject& base) {
    CSkinSource src;
    src.initial = base.m_sizeInitial;
    src.max = base.m_sizeMax;
    src.min = base.m_sizeMin;
    src.title = base.m_strTitle;
    src.frameKey = base.m_crTransparent;
    src.margins = base.m_rcBrowserMargins;
    for (int i = 0; i < 8; ++i) {
        src.frame[i] = EncodeBmp(*base.FrameBitmap(i));
    }
    return src;
}

} // namespace tavoro::test
