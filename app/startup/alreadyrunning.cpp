#include "app/startup/alreadyrunning.h"

#include "app/chrome/dialogs/modal.h"
#include "app/style/fonts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

constexpr int BLOCK_MAX_WIDTH = 512;
constexpr int BLOCK_PADDING = 24;
const QString TEXT_COLOUR = u"#2b2622"_s;
const QString HEADING = u"Kasumiba はすでに起動しています"_s;

// The block that says why this copy does not open; assistive technology reads it as a modal
// alert.
class AlreadyRunningBlock : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace

AlreadyRunningScreen::AlreadyRunningScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"already-running"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    readAsModalAlert(AlreadyRunningBlock::staticMetaObject.className());
    m_block = new AlreadyRunningBlock(this);
    m_block->setObjectName(u"already-running-block"_s);
    m_block->setAccessibleName(HEADING);
    auto *layout = new QVBoxLayout(m_block);
    layout->setContentsMargins(BLOCK_PADDING, BLOCK_PADDING, BLOCK_PADDING, BLOCK_PADDING);
    layout->setSpacing(0);

    // Its own face, whoever shows it: the system may have no Japanese face to fall back on.
    registerEmbeddedFonts();
    const QString family = uiFontFamilies().join(u"\", \""_s);
    // The block's line height of 1.8 holds for the heading too: 18 × 1.8 = 32.4 pixels a line.
    auto *heading = new QLabel(m_block);
    heading->setTextFormat(Qt::RichText);
    heading->setText(u"<p style=\"line-height: 32.4px;\">%1</p>"_s.arg(HEADING));
    heading->setStyleSheet(u"QLabel { font-family: \"%1\"; font-size: 18px; font-weight: 700;"
                           " color: %2; }"_s.arg(family, TEXT_COLOUR));
    heading->setWordWrap(true);
    auto *text = new QLabel(
        u"別の版の Kasumiba が開いています。未保存の変更を守るため、こちらは開きません。"
        "開いている Kasumiba で保存して終了してから、もう一度起動してください。"_s,
        m_block);
    text->setWordWrap(true);
    // Line height 1.8 of 15-pixel text, as a fixed height: Qt scales a percentage by the
    // face's own (taller) line spacing.
    text->setTextFormat(Qt::RichText);
    text->setText(u"<p style=\"line-height: 27px;\">%1</p>"_s.arg(text->text()));
    text->setStyleSheet(
        u"QLabel { font-family: \"%1\"; font-size: 15px; color: %2; }"_s.arg(family, TEXT_COLOUR));
    m_close = new QPushButton(u"閉じる"_s, m_block);
    m_close->setObjectName(u"already-running-close"_s);
    m_close->setAccessibleName(m_close->text());
    m_close->setStyleSheet(u"QPushButton { font-family: \"%1\"; font-size: 15px;"
                           " padding: 6px 20px; }"_s.arg(family));
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, &AlreadyRunningScreen::closeRequested);

    layout->addWidget(heading);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addWidget(m_close, 0, Qt::AlignLeft);
}

void AlreadyRunningScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = qMin(BLOCK_MAX_WIDTH, this->width());
    const int height = m_block->layout()->heightForWidth(width);
    m_block->setGeometry((this->width() - width) / 2, this->height() / 5, width,
                         height > 0 ? height : m_block->sizeHint().height());
}

void AlreadyRunningScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_close->setFocus(Qt::OtherFocusReason);
}

} // namespace Kasumiba

#include "alreadyrunning.moc"
