#pragma once

#include <QChar>
#include <QFont>
#include <QString>

namespace palvorenth::ui {

// The glyphs the screens use, mapped to their nearest glyph in the bundled icon font (Fork Awesome).
enum class Icon {
    XCircle,
    AlertTriangle,
    AlertOctagon,
    HelpCircle,
    Info,
    CheckCircle,
    BookOpen,
    X,
    Copy,
    Trash,
    RefreshCw,
    Code,
    FilePlus,
    Folder,
    Save,
    Sun,
    Moon,
    Coffee,
    LogOut,
    ArrowLeft,
    ArrowRight,
    Database,
    Plug,
    Terminal,
    Language,
    Clock,
    ChevronDown,
    Heart,
    ExternalLink,
    Download,
    ArrowUpCircle,
};

class IconFont {
public:
    // The family the icon font registered under; empty until FontRegistry has loaded it.
    static QString family();
    static void setFamily(const QString &family);
    static QChar glyph(Icon icon);
    static QString text(Icon icon) { return QString(glyph(icon)); }
    static QFont font(int pixelSize);
};

} // namespace palvorenth::ui
