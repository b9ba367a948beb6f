#pragma once
// The printer settings of one document kind. For labels: the label size, the
// calibration with a live picture of the real label, the print dialog's steps,
// the printer remembered on this device and a test label. For receipts: the
// receipt designer, with the steps and the device printer under its test print.
// Sizes and calibration are shop settings saved at once; the printer is this
// device's own.

#include "core/json.h"
#include "core/label_item.h"
#include "core/models/shop.h"
#include "core/print_settings.h"
#include "core/printer_memory.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class ReceiptPrinterPage;
class QPainterPath;
namespace receipt_views {
class Transition;
}
class DsCard;
namespace anim {
class Loop;
}

namespace printer_settings {

// The test label and the picture's label: a jewellery tag in a jewellery shop.
LabelItem sample(bool gold);
// The print settings under the server's field names, in the server's order.
Json psFields(const PrintSettings& settings);
// A shift kept within -15..15 mm.
int clampShift(int mm);
// "+n" from 1 on, else n as it is ("-3", "0").
QString signedText(int n);
// The font step after this one, round the steps; a value off the steps goes to the first.
int nextFontStep(int font);

const QList<QPair<int, int>>& labelPresets();
inline constexpr int kGapLast = 4;
const QList<int>& fontSteps();

// The sizes the label takes on screen, in logical pixels.
struct PreviewBox {
    double scale = 0;  // on top of 96 / 25.4 pixels per mm
    double w = 0, h = 0;  // the picture, without the border
};
PreviewBox previewBox(double wMm, double hMm, double gapMm);

// A custom size the print settings keep (others print on the A4 sheet).
bool labelSizeAllowed(int w, int h);

const KfSpec& n9NudgeSpec();
const KfSpec& n9RunSpec();

// ---- Small buttons ------------------------------------------------------------

// A button that fills with ink from the press and changes its colours over 200 ms.
class InkButton : public DsTappable {
    Q_OBJECT
public:
    explicit InkButton(QWidget* parent = nullptr);
    receipt_views::Transition* inkRun() const { return inkRun_; }
    receipt_views::Transition* colourRun() const { return colourRun_; }
    // Carries on from the button this one replaces (colours and ink).
    void takeOver(const InkButton& old);

protected:
    // Fill, border and text as drawn now, and as the button's own state wants them.
    struct Look {
        QColor fill, border, text;
        qreal opacity = 1;
        bool operator==(const Look&) const = default;
    };
    virtual Look look() const = 0;
    Look shownLook() const;
    void paintInk(QPainter& p, const QPainterPath& shape, const QColor& ink) const;
    void mousePressEvent(QMouseEvent* e) override;

private:
    Look from_;
    QPointF inkAt_;
    receipt_views::Transition* inkRun_;
    receipt_views::Transition* colourRun_;
};

// An option pill: accent when selected, else outlined.
class OptButton : public InkButton {
    Q_OBJECT
public:
    OptButton(const QString& label, bool selected, DsTap tap, int height, bool muted = false, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool selected() const { return selected_; }
    bool muted() const { return muted_; }
    qreal contentOpacity() const { return hasTap() ? 1.0 : 0.6; }
    QColor shownFill() const { return shownLook().fill; }
    QSize sizeHint() const override;

protected:
    Look look() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool selected_, muted_;
    int height_;
};

// A small accent-soft pill.
class SoftButton : public InkButton {
    Q_OBJECT
public:
    SoftButton(const QString& label, DsTap tap, int height, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    Look look() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    int height_;
};

// A 44 x 44 square holding a glyph (an icon name) or a short text.
class SquareButton : public InkButton {
    Q_OBJECT
public:
    struct Face {
        QString icon;  // wins over the text
        QString text;
        std::optional<QColor> color;  // the text colour by default
        qreal textSize = 20;
        int weight = 600;
    };
    SquareButton(Face face, DsTap tap, const QString& tooltip = {}, QWidget* parent = nullptr);
    QString text() const { return face_.text; }
    qreal contentOpacity() const { return hasTap() ? 1.0 : 0.5; }

protected:
    Look look() const override;
    void paintEvent(QPaintEvent*) override;

private:
    Face face_;
};

// The five numbered steps of the system print dialog.
class PrintDialogSteps : public QWidget {
    Q_OBJECT
public:
    explicit PrintDialogSteps(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The printer remembered on this device for one kind; nothing while the
// print service cannot print straight to a printer.
class DevicePrinter : public QWidget {
    Q_OBJECT
public:
    explicit DevicePrinter(const QString& kind, QWidget* parent = nullptr);
    bool direct() const { return direct_; }
    const std::optional<printer_memory::SavedPrinter>& saved() const { return saved_; }
    void choose();
    void remove();

private:
    static QCoro::Task<void> queryRun(QPointer<DevicePrinter> self);
    static QCoro::Task<void> chooseRun(QPointer<DevicePrinter> self);
    void rebuild();
    QString kind_;
    bool direct_ = false;
    std::optional<printer_memory::SavedPrinter> saved_;
    QVBoxLayout* lay_;
};

// ---- Label picture and calibration --------------------------------------------

// The first page of the real labels PDF, as the print service draws it.
class LabelPreview : public QWidget {
    Q_OBJECT
public:
    LabelPreview(bool gold, int rev, QWidget* parent = nullptr);
    // A new revision or kind renders again.
    void setInputs(bool gold, int rev);
    const std::optional<QByteArray>& png() const { return png_; }
    bool failed() const { return failed_; }
    int seq() const { return seq_; }
    // The box as the current print settings size it.
    PreviewBox box() const;
    QString failText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QCoro::Task<void> renderRun(QPointer<LabelPreview> self, int seq, bool gold);
    void render();
    bool gold_;
    int rev_;
    std::optional<QByteArray> png_;
    QImage shown_;
    bool failed_ = false;
    int seq_ = 0;
    double spinT_ = 0;
    anim::Loop* spin_;
};

// The calibration card: gap, font, rotation and shift, each applied at once and sent.
class LabelAdjust : public QWidget {
    Q_OBJECT
public:
    // The page's save: the saved shop, or none when nothing was saved.
    using Save = std::function<QCoro::Task<std::optional<Shop>>(Json fields)>;
    LabelAdjust(bool gold, bool busy, Save onSave, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    int rev() const { return rev_; }
    LabelPreview* preview() const { return preview_; }
    // The changes as the controls make them.
    void set(Json fields);
    void shift(int dx, int dy);

private:
    static QCoro::Task<void> setRun(QPointer<LabelAdjust> self, Json fields);
    // The controls again from the current print settings.
    void refresh();
    QWidget* stat(const QString& caption, const QString& value, const QString& name);
    bool gold_;
    bool busy_;
    Save onSave_;
    int rev_ = 0;
    LabelPreview* preview_;
    QWidget* controls_ = nullptr;
    QVBoxLayout* lay_;
};

} // namespace printer_settings

class PrinterSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit PrinterSettingsPage(const QString& kind, QWidget* parent = nullptr);

    QString kind() const { return kind_; }
    // The receipt designer (receipt kind) or null.
    ReceiptPrinterPage* designer() const { return designer_; }
    bool saving() const { return saving_; }
    int labelW() const { return lw_; }
    int labelH() const { return lh_; }
    bool custom() const { return custom_; }
    bool gold() const { return gold_; }
    printer_settings::LabelAdjust* adjust() const { return adjust_; }

    // The shop's print fields saved: the shop, or none when nothing was saved.
    QCoro::Task<std::optional<Shop>> save(Json fields);
    void applyLabel(int w, int h);
    void saveCustom();
    void testLabel();

private:
    static QCoro::Task<std::optional<Shop>> saveRun(QPointer<PrinterSettingsPage> self, Json fields);
    static QCoro::Task<void> applyRun(QPointer<PrinterSettingsPage> self, int w, int h);
    void buildLabelPage();
    // The size card's parts again from the state.
    void refresh();
    void setSizeFields();
    QLabel* note(const QString& text);
    QWidget* cardTitle(const QString& text, QWidget* trailing = nullptr);

    QString kind_;
    ReceiptPrinterPage* designer_ = nullptr;
    bool saving_ = false;
    int lw_ = 0, lh_ = 0;
    bool custom_ = false;
    bool gold_ = false;
    QLineEdit* widthField_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QWidget* presets_ = nullptr;
    QWidget* customRow_ = nullptr;
    DsButton* customSave_ = nullptr;
    QWidget* sized_ = nullptr;
    QLabel* paperNote_ = nullptr;
    printer_settings::LabelAdjust* adjust_ = nullptr;
    DsButton* testButton_ = nullptr;
};
