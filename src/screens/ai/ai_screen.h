#pragma once
// The AI assistant: a chat about the shop whose answers arrive while they are
// written, with photos, suggested questions, the day's quota and the draft
// cards the answers bring. From 1000 px the saved chats, the chat card and the
// quota stand side by side; below, the conversation over the composer.

#include "screens/ai/ai_screen_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class DsTappable;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class SubPage;

class AiScreen : public QWidget {
    Q_OBJECT
public:
    // Without `load` the state waits to be filled (fixtures).
    explicit AiScreen(bool load = true, QWidget* parent = nullptr);
    ~AiScreen() override;
    AiScreenState* state() const { return state_; }

    bool wideShown() const { return mode_ == Mode::Desk; }
    bool offShown() const { return mode_ == Mode::Off; }
    SubPage* page() const { return page_; }
    QScrollArea* conversation() const { return scroll_; }
    QPlainTextEdit* input() const { return input_; }
    DsTappable* sendButton() const { return send_; }
    // The keys of the conversation's items in order ("intro", "m<i>", "draft-<id>", "price-<id>", "typing").
    QStringList itemKeys() const;
    // The phone's sheet of saved chats; `close` closes the sheet that holds it.
    QWidget* chatsSheetContent(QWidget* sheet, std::function<void()> close);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Mode { None, Off, Desk, Phone };
    void rebuild();
    void buildFrame(Mode mode);
    QWidget* chatPanel();
    QWidget* chatHeader();
    QWidget* conversationView();
    QWidget* dock(bool wide);
    QWidget* inputBar(bool wide);
    void refreshConversation();
    void refreshDockTop();
    void refreshHeaderTelegram();
    void refreshSend();
    void refreshSide();
    void openZoom(const QString& ref);
    void openChats();
    void openQuota();
    QWidget* sidePanelContent();
    QWidget* quotaAsideContent();
    // The rows of the saved chats; `closeSheet` set in the sheet's form.
    QWidget* chatRows(QWidget* context, std::function<void()> closeSheet);
    QWidget* makeItem(const QString& key);
    QWidget* bubble(const AiMessage& m, int position);
    QWidget* assistantWrap(QWidget* content, bool first);
    QWidget* imagesView(const QStringList& images, bool user);
    QWidget* typing();

    AiScreenState* state_;
    Mode mode_ = Mode::None;
    QVBoxLayout* host_;
    QPointer<SubPage> page_;
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> column_;
    QPointer<QVBoxLayout> columnLay_;
    QPointer<QWidget> dockTop_;
    QPointer<QWidget> headerTg_;
    QPointer<QWidget> side_;
    QPointer<QWidget> quota_;
    QPointer<QPlainTextEdit> input_;
    QPointer<DsTappable> send_;
    QPointer<QWidget> photoBtn_;
    QPointer<QWidget> sendGlow_;
    QList<std::pair<QString, QPointer<QWidget>>> items_;
    QHash<QString, QPointer<QWidget>> cardStash_;
    QString dockTopKey_, headerKey_, sideKey_;
    bool syncingInput_ = false;
    bool followEnd_ = false;
    bool settingScroll_ = false;
    void setScroll(int value);
};
