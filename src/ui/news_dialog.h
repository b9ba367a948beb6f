#pragma once
// The in-app dialog that shows the news items of one check, over the main
// window; a click outside the card or the button closes it.

#include "core/json.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;

class NewsDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewsDialog(QList<Json> items, QWidget* parent = nullptr);

    QString titleText() const;
    QPushButton* okButton() const { return ok_; }
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* ok_ = nullptr;
};

namespace news_dialog {
// Points the news watcher at this dialog, shown over the root navigator's window.
void install();
} // namespace news_dialog
