#pragma once
// The interface language: three tiles, the choice switched at once and kept
// as the shop's language on the service (every device of the shop follows).

#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class LanguageViewState : public QObject {
    Q_OBJECT
public:
    explicit LanguageViewState(QObject* parent = nullptr);
    bool busy() const { return busy_; }
    // The codes offered, in their order.
    static const QStringList& codes();
    // The shop's language ("uz" when it has none); without a shop the interface's.
    static QString current();
    // Switches the interface, then stores the choice; a failure is told in a
    // toast and the interface stays. A tap while one runs does nothing.
    QCoro::Task<void> _pick(QString code);

signals:
    void changed();
    // The choice has ended (saved or not) while the state lives.
    void finished();

private:
    bool busy_ = false;
};

// One language's tile: its name, and a filled check circle when chosen.
class LangTile : public DsCard {
    Q_OBJECT
public:
    LangTile(const QString& label, bool selected, DsTap onTap, QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    QString label() const { return label_; }

private:
    QString label_;
    bool selected_;
};

// The small accent ring shown while a choice is being saved.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int size = 22, qreal stroke = 2.4, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
    qreal stroke_;
    double t_ = 0;
};

class LanguageView : public QWidget {
    Q_OBJECT
public:
    explicit LanguageView(QWidget* parent = nullptr);
    LanguageViewState* state() const { return state_; }
    // The tile of a code now shown.
    LangTile* tile(const QString& code) const;
    void rebuild();

private:
    // Pushed on a navigator: closes; the first page of the hub's pane stays.
    void closeIfPushed();
    LanguageViewState* state_;
    QWidget* holder_;
    QPointer<QWidget> body_;
};
