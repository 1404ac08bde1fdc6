#pragma once

#include <QImage>
#include <QWidget>
#include <array>

class QLabel;
class QTimer;

namespace kv {

// The program's own push button: a glassy face stretched from 18 x 21 pictures, fading between
// the normal and the hot look, a pressed look and a release animation, and a pointer-leave poll.
class VistaButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    explicit VistaButton(QWidget* parent = nullptr);
    explicit VistaButton(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const;
    void setCaption(const QString& caption);
    // Enabled is QWidget::setEnabled/isEnabled; Font is QWidget::setFont/font.

    // The fourteen pictures, built once from the colour table: pc 0..3, moves 0..4, downs 0..4.
    static const QImage& staticFace(int index);
    static const QImage& moveFrame(int index);
    static const QImage& downFrame(int index);

    // The face last drawn, at the control's size (what a paint shows).
    const QImage& face() const { return m_face; }
    // Introspection for tests: the picture last drawn, e.g. "pc1", "moves3", "downs0".
    QString lastPicture() const { return m_lastPicture; }
    bool animating() const;
    bool polling() const;

signals:
    void Click();
    void KeyDown(int keyCode, int shift);
    void KeyPress(int keyAscii);
    void KeyUp(int keyCode, int shift);
    void MouseOut();
    void MouseDown(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawFace(int index);
    void drawPicture(const QImage& picture, const QString& name);
    void UpdateFace();
    void centreLabel();
    void MoveIn_Timer();
    void Timer1_Timer();

    QLabel* m_lbl = nullptr;
    QTimer* m_moveIn = nullptr;
    QTimer* m_poll = nullptr;
    QImage m_face;
    QString m_lastPicture;
    qint16 m_frame = 0;
    bool m_forward = false;
    bool m_pressAnimation = false;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace kv
