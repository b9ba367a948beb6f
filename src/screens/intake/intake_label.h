#pragma once
// The label sheet offered after goods are received: a preview of the price
// label (a jewellery tag in gold shops) on a paper-like card, the number of
// copies, the show-price choice outside gold shops, and one label handed to
// the print service. It never changes the product.

#include "core/label_item.h"
#include "core/models/goods.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DsButton;
class QLabel;

namespace intake_label {

// Shows the sheet over the context; completes once it has closed and the
// print, if any, has been handed to the print service.
QCoro::Task<void> showIntakeLabelSheet(QWidget* context, Product product);
// The code a label of the product carries, from its own "barcode" only: in
// gold shops as stored, elsewhere only as a valid EAN-13; none without one.
std::optional<QString> labelCodeFor(const Product& product, bool gold);

// The copies the sheet offers, in order.
const QList<int>& countChoices();
// "name · barcode" as stored, or the no-code word in the barcode's place.
QString sheetSubtitle_(const Product& product);
// Why there is nothing to print: the code cannot be labelled, or there is none.
QString noCodeText_(const Product& product);
// The one label printed for the product under the code.
LabelItem labelItem_(const Product& product, const QString& code);

// What the user chose; it outlives the sheet's widgets so the print can read it.
struct SheetChoice {
    int count = 1;
    bool withPrice = false;
};

// The EAN-13 bars of a code at 1.8 px a module over its digits; a code that
// is not 13 digits shows only its text.
class Ean13Preview : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kModule = 1.8;
    static constexpr qreal kBarHeight = 44;
    explicit Ean13Preview(const QString& code, QWidget* parent = nullptr);
    const std::optional<QString>& modules() const { return modules_; }
    QWidget* bars() const { return bars_; }  // null without modules
    QLabel* codeLabel() const { return code_; }

private:
    std::optional<QString> modules_;
    QWidget* bars_ = nullptr;
    QLabel* code_ = nullptr;
};

// A QR pictogram over the code text: it stands for the tag's QR code and does not encode it.
class GoldTagPreview_ : public QWidget {
    Q_OBJECT
public:
    explicit GoldTagPreview_(const QString& code, QWidget* parent = nullptr);
    QLabel* codeLabel() const { return code_; }

private:
    QLabel* code_ = nullptr;
};

// The name on at most two lines, the second cut with an ellipsis; drawn as plain text.
class LabelName_ : public QWidget {
    Q_OBJECT
public:
    explicit LabelName_(const QString& name, QWidget* parent = nullptr);
    QString name() const { return name_; }
    // The lines as drawn at a width.
    QStringList linesAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
};

// A white card imitating a printed label in dark ink, in both themes.
class LabelPaper_ : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 240;
    static constexpr int kMaxWidth = 300;
    LabelPaper_(const QString& name, const std::optional<QString>& priceText, QWidget* codePreview,
                QWidget* parent = nullptr);
    LabelName_* nameView() const { return name_; }
    QLabel* priceLabel() const { return price_; }  // hidden without a price text
    void setPriceText(const std::optional<QString>& priceText);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LabelName_* name_ = nullptr;
    QLabel* price_ = nullptr;
};

// A stadium-shaped count choice; the selected one filled with the accent.
class CountPill_ : public DsTappable {
    Q_OBJECT
public:
    CountPill_(int n, bool selected, DsTap onTap, QWidget* parent = nullptr);
    int number() const { return n_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);
    QSize sizeHint() const override { return {52, 42}; }
    QSize minimumSizeHint() const override { return {40, 42}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int n_;
    bool selected_;
};

// The sheet's content over the product; choices go into the shared choice at once.
class LabelSheetBody : public QWidget {
    Q_OBJECT
public:
    LabelSheetBody(Product product, bool gold, std::optional<QString> code, std::shared_ptr<SheetChoice> choice,
                   QWidget* sheet, QWidget* parent = nullptr);

    const SheetChoice& choice() const { return *choice_; }
    LabelPaper_* paper() const { return paper_; }          // null without a code
    QLabel* explanation() const { return explanation_; }   // null with a code
    const QList<CountPill_*>& pills() const { return pills_; }
    DsTappable* priceRow() const { return priceRow_; }     // null in gold shops
    DsSwitch* priceSwitch() const { return switch_; }  // null in gold shops
    DsButton* printButton() const { return print_; }

    void setCount(int n);
    void setWithPrice(bool on);

private:
    // Brings every view in line with the choice.
    void sync();
    std::optional<QString> priceText() const;

    Product product_;
    bool gold_;
    std::optional<QString> code_;
    std::shared_ptr<SheetChoice> choice_;
    LabelPaper_* paper_ = nullptr;
    QLabel* explanation_ = nullptr;
    QList<CountPill_*> pills_;
    DsTappable* priceRow_ = nullptr;
    DsSwitch* switch_ = nullptr;
    DsButton* print_ = nullptr;
};

} // namespace intake_label
