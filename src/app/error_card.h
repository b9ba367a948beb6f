#pragma once
// The small red card shown in place of a view whose construction failed, so
// the rest of the window keeps working.

#include <QWidget>

#include <functional>

namespace app {

class ErrorCard : public QWidget {
    Q_OBJECT
public:
    explicit ErrorCard(const QString& error, QWidget* parent = nullptr);
    // "Xato: " and the first line of the error.
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The text laid out in at most four lines, the last cut with an ellipsis.
    QStringList lines(int width) const;
    QString text_;
};

// Builds a view; when its construction throws, logs the failure and returns
// the red card instead.
QWidget* guardedBuild(const std::function<QWidget*()>& build);

} // namespace app
