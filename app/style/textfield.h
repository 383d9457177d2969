#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

class QVariantAnimation;

namespace Kasumiba {

class Halo;

// The focus look that text fields share: the border turns to the focus colour and a soft ring
// appears around it, over 0.1 s unless motion is reduced.
class FieldFocus : public QObject
{
    Q_OBJECT

public:
    FieldFocus(QWidget *field, qreal radius);

    void setFocused(bool focused);
    // 0 without focus, 1 with it; in between while the look changes.
    qreal progress() const { return m_progress; }
    void paintFrame(QPainter &painter, const QRectF &box) const;

private:
    QWidget *m_field;
    qreal m_radius;
    qreal m_progress = 0;
    QVariantAnimation *m_animation;
    QPointer<Halo> m_ring;
};

// A one-line text field (input) and its variants.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    enum class Variant { Normal, Title, Mini, TagName };

    explicit TextField(Variant variant = Variant::Normal, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    const FieldFocus &focusLook() const { return *m_focus; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyPalette();

    Variant m_variant;
    FieldFocus *m_focus;
};

// The multi-line body field (input-body): as high as its text, at least 80 pixels, and at most
// the maximum when one is set, scrolling beyond it.
class TextArea : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextArea(QWidget *parent = nullptr);

    // 0: no limit.
    void setMaximumAutoHeight(int height);
    int maximumAutoHeight() const { return m_maxHeight; }

    const FieldFocus &focusLook() const { return *m_focus; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The caret and selection rectangles in the field's own pixels, where it draws them.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyPalette();
    void applyLineHeight();
    int contentHeight() const;

    void fitHeight();

    FieldFocus *m_focus;
    bool m_formatting = false;
    int m_maxHeight = 0;
};

} // namespace Kasumiba
