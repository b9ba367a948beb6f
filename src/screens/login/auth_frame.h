#pragma once
// The frame of every sign-in view. From a width of 1000 logical pixels it
// puts the brand panel on the left and the form on the right, with the
// language and appearance switches in the top right corner; narrower, it
// shows the form alone in one column.

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

// The language pill and the light and dark buttons.
class DeskTopActions_ : public QWidget {
    Q_OBJECT
public:
    // onLanguage: a language picked in the menu (called once the menu has closed).
    explicit DeskTopActions_(std::function<void(const QString&)> onLanguage, QWidget* parent = nullptr);
    void rebuild();
    // The language names as the menu shows them, in the order "uz", "uz_cyrl", "ru".
    static QString languageName(const QString& code);

private:
    std::function<void(const QString&)> onLanguage_;
};

// The left part of the wide frame: site, logo disc, wordmark, subtitle and four tiles.
class BrandPanel_ : public QWidget {
    Q_OBJECT
public:
    explicit BrandPanel_(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class AuthFrame : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(bool wide)>;
    static constexpr int kWideFrom = 1000;

    // When the form is first built: at once, or at the frame's first layout.
    enum class FirstBuild { Now, AtLayout };
    explicit AuthFrame(Builder builder, QWidget* parent = nullptr);
    AuthFrame(Builder builder, FirstBuild first, QWidget* parent = nullptr);
    bool wide() const {
        ensureBuilt();
        return wide_;
    }
    // The builder's content now shown (built now when the frame has not been laid out yet).
    QWidget* content() const {
        ensureBuilt();
        return content_;
    }
    BrandPanel_* brandPanel() const {
        ensureBuilt();
        return panel_;
    }
    DeskTopActions_* topActions() const {
        ensureBuilt();
        return actions_;
    }
    // Builds the content again for the current width (the owner's state changed).
    void rebuild();
    // A language picked in the top actions. The view changes language in place,
    // so what was typed and the step reached stay: the owner's handler when set,
    // else the language is set and the content built again.
    void setLanguageHandler(std::function<void(const QString&)> handler) { onLanguage_ = std::move(handler); }
    void pickLanguage(const QString& code);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ensureBuilt() const;
    void placeActions();
    Builder builder_;
    std::function<void(const QString&)> onLanguage_;
    bool wide_ = false;
    bool built_ = false;
    QWidget* body_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<BrandPanel_> panel_;
    QPointer<DeskTopActions_> actions_;
    QPointer<QWidget> right_;
};
