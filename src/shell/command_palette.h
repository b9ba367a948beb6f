#pragma once
// The desk's keyboard way to any section: a floating dialog with a search
// field over every destination of the menu table, filtered as the user types
// and opened with Enter. At most one is open at a time.

#include "shell/menu_screen.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class KfEffect;
namespace decor {
class OneShot;
}

namespace command_palette {

struct PaletteItem {
    QString group;
    MenuEntry entry;
};
// Every visible entry of the menu's default groups, group after group, with its group title.
QList<PaletteItem> paletteItems();
// The indices of the items whose label or group title holds the query (trimmed, any case).
QList<int> matchesOf(const QList<PaletteItem>& items, const QString& query);
// The list offset that keeps the row at index in view (rows of kRowHeight).
constexpr int kRowHeight = 48;
int scrollFor(int index, int offset, int viewport, int maxOffset);

// Opens the palette over the root navigator unless it is open already; the
// chosen entry runs with the context after the palette has closed.
void showCommandPalette(QWidget* context);
bool isOpen();
// How many times it was opened (tests).
int openedCount();
void reset();

} // namespace command_palette

// The list of matches: painted rows, hover selects, a click opens.
class PaletteList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PaletteList(QWidget* parent = nullptr);
    void setRows(QList<command_palette::PaletteItem> rows, int selected);
    void setSelected(int i);
    int selected() const { return selected_; }
    int count() const { return int(rows_.size()); }
    // Whether the row shows its group title (first of its group's run, or selected).
    bool groupShown(int row) const;
    int offset() const;
    void setOffset(int y);
    std::function<void(int)> onHover, onOpen;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int rowAt(int y) const;
    void syncBar();
    QList<command_palette::PaletteItem> rows_;
    int selected_ = 0;
};

class CommandPalette : public QWidget {
    Q_OBJECT
public:
    explicit CommandPalette(QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    PaletteList* list() const { return list_; }
    const QList<command_palette::PaletteItem>& items() const { return all_; }
    QList<int> found() const { return found_; }
    int selected() const { return selected_; }
    bool noMatchShown() const;
    // The item chosen before closing, if any.
    std::optional<int> chosen() const { return chosen_; }
    // The card inside the room of its shadow.
    QRect cardRect() const;
    QSize sizeHint() const override;
    // Starts the 160 ms entrance (none while motion is stilled).
    void enter();
    static constexpr int kShadowRoom = 28;

    bool _key(QKeyEvent* e);
    void _open(int foundIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refilter();
    void sync();
    void ensureVisible();
    void close();
    QList<command_palette::PaletteItem> all_;
    QList<int> found_;
    int selected_ = 0;
    std::optional<int> chosen_;
    QLineEdit* field_ = nullptr;
    PaletteList* list_ = nullptr;
    QLabel* empty_ = nullptr;
    decor::OneShot* entrance_ = nullptr;
};
