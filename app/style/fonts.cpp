#include "app/style/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

// Outside the namespace: the resource's functions are global.
static void registerFontResource()
{
    Q_INIT_RESOURCE(kasumiba_fonts);
}

namespace Kasumiba {

bool registerEmbeddedFonts()
{
    static const bool loaded = [] {
        registerFontResource();
        bool all = true;
        for (const QString &file : {u":/kasumiba/fonts/ZenKakuGothicNew_400Regular.ttf"_s,
                                    u":/kasumiba/fonts/ZenKakuGothicNew_500Medium.ttf"_s,
                                    u":/kasumiba/fonts/ZenKakuGothicNew_700Bold.ttf"_s}) {
            if (QFontDatabase::addApplicationFont(file) < 0)
                all = false;
        }
        return all;
    }();
    return loaded;
}

QStringList uiFontFamilies()
{
    return {u"Zen Kaku Gothic New"_s, u"Noto Sans JP"_s, u"Yu Gothic UI"_s, u"Yu Gothic"_s,
            u"Meiryo"_s};
}

QFont uiFont(double pixelSize, int weight)
{
    // Registering on first use means no text is ever laid out with a stand-in face.
    registerEmbeddedFonts();
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(weight));
    font.setStyle(QFont::StyleNormal);
    // QFont takes whole pixels only, so half-pixel sizes go through points at the screen's
    // logical resolution, which is what widgets measure text with.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    return font;
}

} // namespace Kasumiba
