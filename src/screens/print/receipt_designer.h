#pragma once
// The receipt designer: the shop owner shapes the printed receipt (paper,
// block order, shown blocks, sizes, alignment, rules, logo, note and thanks)
// with a live picture of it and a test print. The design is a draft saved on
// demand; paper and logo are saved the moment they change.

#include "core/models/shop.h"
#include "core/receipt_data.h"
#include "core/receipt_layout.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTimer;

namespace receipt_views {
class ReceiptPreview;
class Transition;
}

namespace receipt_editor {

// The sample receipt of the picture and the test print, a new one each call.
ReceiptData receiptSample();

// The bytes of the picture the user chooses; none when cancelled (tests replace it).
using LogoPicker = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* parent)>;
// An empty function puts the image file dialog back.
void setLogoPicker(LogoPicker picker);
// Turns the chosen bytes into the logo that is sent (tests replace it).
using LogoPrepare = std::function<QCoro::Task<receipt_layout::PreparedLogo>(QByteArray bytes)>;
void setLogoPrepare(LogoPrepare prepare);

// The largest prepared logo that is sent, decoded.
inline constexpr double kLogoMaxBytes = 1'048'576;
// Whether a data URL carries more than kLogoMaxBytes after its comma.
bool logoTooLarge(const QString& dataUrl);

} // namespace receipt_editor

class ReceiptPrinterPage : public SubPage {
    Q_OBJECT
public:
    // extra: views the host shows under the test print.
    explicit ReceiptPrinterPage(QList<QWidget*> extra = {}, QWidget* parent = nullptr);
    ~ReceiptPrinterPage() override;

    // The state as tests and the gallery read it.
    const ReceiptLayout& base() const { return base_; }
    const ReceiptLayout& draft() const { return draft_; }
    bool custom() const { return custom_; }
    int paper() const { return paper_; }
    const std::optional<QString>& logo() const { return logo_; }
    bool saving() const { return saving_; }
    bool logoBusy() const { return logoBusy_; }
    bool savedShown() const { return saved_ && !dirty(); }
    bool dirty() const { return !(draft_ == base_); }
    bool editable() const;
    bool wide() const { return wide_; }
    QTimer* savedTimer() const { return savedTimer_; }
    receipt_views::ReceiptPreview* preview() const { return preview_; }

    // The actions as the page's controls start them (tests, the gallery).
    void edit(const ReceiptLayout& next);
    void setPaper(int mm);
    void uploadLogo();
    void removeLogo();
    void saveLayout(std::optional<ReceiptLayout> layout);
    void cancelDraft();
    void testPrint();
    // Raises the saved notice for its time (every successful change does).
    void showSaved();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The one path of every server change: refused while another runs.
    using ShopCall = std::function<QCoro::Task<Shop>()>;
    static QCoro::Task<std::optional<Shop>> send(QPointer<ReceiptPrinterPage> self, ShopCall call, bool logo);
    static QCoro::Task<void> setPaperRun(QPointer<ReceiptPrinterPage> self, int mm);
    static QCoro::Task<void> saveRun(QPointer<ReceiptPrinterPage> self, std::optional<ReceiptLayout> layout);
    static QCoro::Task<void> uploadRun(QPointer<ReceiptPrinterPage> self);
    static QCoro::Task<void> removeRun(QPointer<ReceiptPrinterPage> self);

    void rebuild();
    // A new bottom bar; when its kind changes the old content fades out as the new fades in.
    void replaceBar();
    void applyBarFade();
    // The notice goes: sliding up while it fades out.
    void dropNotice();
    // A note or thanks keystroke: the fields already show the text.
    void editText(const ReceiptLayout& next);
    void refreshLive();
    void placeOverlays();

    QWidget* paperRow();
    QWidget* previewSection();
    QWidget* blocksSection();
    QWidget* blockCard(int index, const ReceiptBlock& block);
    QWidget* logoOptions();
    QWidget* noteField();
    QWidget* thanksField();
    QWidget* testSection();
    QWidget* bottomBar();
    QWidget* label(const QString& text, int top = 16);

    ReceiptLayout base_, draft_;
    bool custom_ = false;
    int paper_ = 0;
    std::optional<QString> logo_;
    bool saving_ = false;
    bool logoBusy_ = false;
    bool saved_ = false;
    bool wide_ = false;
    QList<QPointer<QWidget>> extra_;
    QTimer* savedTimer_;

    QWidget* frame_ = nullptr;
    QScrollArea* left_ = nullptr;
    QScrollArea* right_ = nullptr;
    QWidget* bar_ = nullptr;
    int barKind_ = -1;
    receipt_views::Transition* barFade_ = nullptr;
    QPointer<QWidget> barLeaving_;
    QPoint barLeavingAt_;  // x, and the distance of its top from the bar's bottom
    QWidget* notice_ = nullptr;
    receipt_views::Transition* noticeOut_ = nullptr;
    QPointer<QWidget> noticeLeaving_;
    QRect noticeLeavingFrom_;
    receipt_views::ReceiptPreview* preview_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLineEdit* thanks_ = nullptr;
    class QLabel* noteCount_ = nullptr;
    QMetaObject::Connection logoWatch_;
};
