#pragma once
// The product card's codes: the rules of adding a code, the codes the card
// shows, the code a price label carries and the label itself; and the code
// field of the card's form. The card's requests for codes, the scale PLU and
// the label sheet are members of ProductEditPage (defined in product_codes.cpp).

#include "core/label_item.h"
#include "core/models/goods.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DsIconButton;
class ProductFieldBox;
class QLineEdit;

namespace product_codes {

// Every whitespace character and every "-" removed; nothing else changes.
QString cleanCode(const QString& text);
// Codes shorter than this are never sent.
inline constexpr int kMinCodeLength = 6;

// The server's codes once loaded; before that the product's own code, when it has one.
QStringList shownCodes(bool loaded, const QList<ProductBarcode>& codes, const QString& productBarcode);

// Jewellery tags carry the first code as it is (the product's own without
// one); price labels only a code that is, or can be made, a valid EAN-13.
std::optional<QString> labelCode(const QStringList& shown, const QString& productBarcode, bool gold);

// The sample scale code the card shows for a PLU, none without one.
std::optional<QString> sampleFor(const std::optional<QString>& plu);
// The caption over a sample scale code: the weight that the code itself carries
// (its five digits after the PLU, in grams), or no weight for a code of another shape.
QString sampleCaption(const std::optional<QString>& code);

// The fields of the card a label is made from.
struct LabelFields {
    QString typedName;    // the name field as it stands
    QString productName;  // the product's stored name
    double unitSell = 0;  // the card's sell price for one unit
    double storedSell = 0;
    std::optional<QString> proba;
    std::optional<QString> weightText;
    std::optional<QString> size;
    std::optional<QString> stone;
};
// The label's name: the typed name unless it is empty, else the stored one.
QString labelName(const QString& typedName, const QString& productName);
LabelItem labelItem(const LabelFields& f, const QString& code);

// The label counts offered in the label sheet.
const QList<int>& labelCounts();

} // namespace product_codes

// The code field of the card: digits only, the first shown code as its hint,
// add (from six characters) and clear buttons while it holds text, and the
// camera scan button. Enter, the add button and a scan hand the text on.
class ProductCodeField : public QWidget {
    Q_OBJECT
public:
    explicit ProductCodeField(std::function<void(const QString&)> add, std::function<void()> scan,
                              QWidget* parent = nullptr);
    QString text() const;
    void clear();
    void setHint(const QString& hint);
    QLineEdit* edit() const;
    DsIconButton* addButton() const { return add_; }
    DsIconButton* clearButton() const { return clear_; }
    DsIconButton* scanButton() const { return scan_; }

private:
    void sync();
    std::function<void(const QString&)> onAdd_;
    ProductFieldBox* box_ = nullptr;
    DsIconButton *add_ = nullptr, *clear_ = nullptr, *scan_ = nullptr;
};
