/*
 * Supplies the character for an icon and the font that draws it. The two belong together: the
 * characters lie in Unicode's private use area, so in another font they show nothing useful. The
 * family name sits in one process-wide string that setFamily() fills and font() reads on each
 * call, so a font built before registration keeps the fallback name.
 */
#include "ui/style/Icon.h"

namespace palvorenth::ui {

namespace {
// A function-local static is constructed on first use, so it is ready even for a call made during
// static initialisation.
QString &registeredFamily() {
    static QString family;
    return family;
}
} // namespace

QString IconFont::family() {
    return registeredFamily();
}

void IconFont::setFamily(const QString &family) {
    registeredFamily() = family;
}

QChar IconFont::glyph(Icon icon) {
    // The codes returned here all fit in 16 bits, so one QChar holds an icon and text() yields a
    // string of length one.
    switch (icon) {
    case Icon::XCircle:
        return QChar(0xf057);
    case Icon::AlertTriangle:
        return QChar(0xf071);
    case Icon::AlertOctagon:
        return QChar(0xf06a);
    case Icon::HelpCircle:
        return QChar(0xf059);
    case Icon::Info:
        return QChar(0xf05a);
    case Icon::CheckCircle:
        return QChar(0xf058);
    case Icon::BookOpen:
        return QChar(0xf02d);
    case Icon::X:
        return QChar(0xf00d);
    case Icon::Copy:
        return QChar(0xf0c5);
    case Icon::Trash:
        return QChar(0xf1f8);
    case Icon::RefreshCw:
        return QChar(0xf021);
    case Icon::Code:
        return QChar(0xf121);
    case Icon::FilePlus:
        return QChar(0xf15b);
    case Icon::Folder:
        return QChar(0xf07c);
    case Icon::Save:
        return QChar(0xf0c7);
    case Icon::Sun:
        return QChar(0xf185);
    case Icon::Moon:
        return QChar(0xf186);
    case Icon::Coffee:
        return QChar(0xf0f4);
    case Icon::LogOut:
        return QChar(0xf08b);
    case Icon::ArrowLeft:
        return QChar(0xf060);
    case Icon::ArrowRight:
        return QChar(0xf061);
    case Icon::Database:
        return QChar(0xf1c0);
    case Icon::Plug:
        return QChar(0xf1e6);
    case Icon::Terminal:
        return QChar(0xf120);
    case Icon::Language:
        return QChar(0xf1ab);
    case Icon::Clock:
        return QChar(0xf017);
    case Icon::ChevronDown:
        return QChar(0xf078);
    case Icon::Heart:
        return QChar(0xf004);
    case Icon::ExternalLink:
        return QChar(0xf08e);
    case Icon::Download:
        return QChar(0xf019);
    case Icon::ArrowUpCircle:
        return QChar(0xf0aa);
    case Icon::Plus:
        return QChar(0xf067);
    case Icon::Pencil:
        return QChar(0xf040);
    case Icon::ArrowUp:
        return QChar(0xf062);
    case Icon::ArrowDown:
        return QChar(0xf063);
    case Icon::Play:
        return QChar(0xf04b);
    case Icon::ChevronRight:
        return QChar(0xf054);
    case Icon::Server:
        return QChar(0xf233);
    }
    // Reached only for a value that matches no case, so the caller still gets a character to draw.
    return QChar(0xf128);
}

QFont IconFont::font(int pixelSize) {
    // With no family registered the font is requested by this name, which works only if the system
    // has it installed.
    QFont font(family().isEmpty() ? QStringLiteral("ForkAwesome") : family());
    font.setPixelSize(pixelSize);
    // Without merging, Qt does not borrow a missing glyph from another font, whose private use
    // characters could be unrelated symbols.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace palvorenth::ui
