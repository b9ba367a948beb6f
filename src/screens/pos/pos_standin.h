#pragma once
// What the POS desk's dialog stand-ins share: a labelled panel of a fixed
// width over the caller's navigator, closed by one of its choice buttons
// (with that choice's value) or dismissed (with none).

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class DsButton;
class QWidget;
class StandInBody;

namespace pos_standin {

// Opens the body as a modal over the context's navigator, width wide (less
// on a narrower window), and waits; invalid when dismissed or when there is
// no navigator to open it on.
QCoro::Task<QVariant> showStandInDialog(QWidget* context, StandInBody* body, int width, QString name);

// A button added to the body that closes its dialog with the value (read
// when the button is pressed).
DsButton* addChoice(StandInBody* body, const QString& label, const QString& objectName,
                    std::function<QVariant()> value);
DsButton* addChoice(StandInBody* body, const QString& label, const QString& objectName, QVariant value);

// A screen stand-in: the body named "posScreen-" + key.
StandInBody* screen(const QString& key, const QString& title, const QStringList& facts, QWidget* parent);
// A button on a screen stand-in that runs the action it was handed.
DsButton* addAction(StandInBody* body, const QString& label, const QString& objectName, std::function<void()> tap,
                    bool primary = true);

} // namespace pos_standin
