/*
 * Declares a boxed input widget and the page that edits one product with it. The page holds its
 * own product and keeps the edited state in plain members beside the input boxes. Getters expose
 * that state, the pick and set methods change it, and saveBody() turns it into the request body.
 * Saving, deleting, photo picking and the code and label work are QCoro tasks, so they can suspend
 * and resume later from the event loop. Suppliers and codes are lists of their own, which can be
 * handed in through setSuppliers() and setCodes().
 */
#pragma once
// The product card: one product's name, prices typed per price basis, unit,
// stock, low-stock threshold, discount, gold or clothing fields, supplier and
// photo. It closes with true after a save or a delete, with nothing on back.

#include "core/json.h"
#include "core/label_item.h"
#include "core/models/goods.h"
#include "core/models/suppliers.h"
#include "core/product_rules.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

// Used here only through pointers, so forward declarations do; code that calls into these classes
// has to include their headers itself.
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class DsButton;
class ProductCodeField;

// The boxed field of the card: a caption over the input, a suffix after it;
// an accent frame while focused and always when strong.
class ProductFieldBox : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        QString hint;
        QString suffix;
        bool strong = false;
        bool multiline = false;
        bool decimal = false;  // only digits, "." and ","
        bool amount = false;   // the amount formatter
    };
    ProductFieldBox(const QString& label, const QString& text, Opts opts, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& t);
    void setLabel(const QString& l);
    QString label() const;
    void setReadOnly(bool on);
    bool focused() const;
    // Worked out afresh on each call, so there is no stored frame state to keep in step. A strong
    // box answers true with or without focus; a plain one answers true only while focused() does.
    bool framed() const { return opts_.strong || focused(); }
    // Both edit_ and area_ start as null and are handed out unchecked, so test the pointer before
    // using it.
    QLineEdit* edit() const { return edit_; }
    QPlainTextEdit* area() const { return area_; }

signals:
    void changed(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void restyle();
    void fitArea();
    Opts opts_;
    QLabel* label_ = nullptr;
    QLabel* suffix_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPlainTextEdit* area_ = nullptr;
};

class ProductEditPage : public SubPage {
    Q_OBJECT
public:
    explicit ProductEditPage(const Product& product, QWidget* parent = nullptr);
    // The reference points into the page, so copy the product if it is needed after the page is
    // gone.
    const Product& product() const { return product_; }

    // The state as tests and the gallery read and set it.
    PriceBasis basis() const { return basis_; }
    QString unit() const { return unit_; }
    double stockBase() const { return stockBase_; }
    QString supplierId() const { return supplierId_; }
    QString proba() const { return proba_; }
    double discount() const { return discount_; }
    QString error() const { return error_; }
    bool saving() const { return saving_; }
    bool more() const { return more_; }
    std::optional<QString> image() const { return image_; }
    const ShopProfile& profile() const { return profile_; }
    bool gold() const { return gold_; }
    QList<QPair<QString, QString>> supplierItems() const;  // value, label

    double basisCost() const;
    double basisSell() const;
    double unitCost() const;
    double unitSell() const;
    // An empty optional means there is no figure at all, which is not the same as a markup of 0.
    std::optional<int64_t> markup() const;
    std::optional<int64_t> floorWarning() const;
    // Counted from profile_ on each call, so the number cannot lag behind a changed profile.
    int moreCount() const { return product_edit::moreCount(profile_); }
    QString heroTag() const;
    QString headerName() const;
    QString caption() const { return headerName(); }

    ProductFieldBox* nameBox() const { return name_; }
    ProductFieldBox* sellBox() const { return sell_; }
    ProductFieldBox* costBox() const { return cost_; }
    ProductFieldBox* stockBox() const { return stock_; }
    ProductFieldBox* lowBox() const { return low_; }
    ProductFieldBox* weightBox() const { return weight_; }
    ProductFieldBox* sizeBox() const { return size_; }
    ProductFieldBox* stoneBox() const { return stone_; }

    // The unit may be left out, so a caller can switch the basis without naming one; an empty
    // optional is distinct from an empty unit string.
    void pickBasis(const PriceBasis& basis, std::optional<QString> unit = std::nullopt);
    void pickUnit(const QString& unit);
    void setGoldAuto(const QString& proba, const QString& weightText);
    void pickProba(const QString& proba);
    void tapSize(const QString& size);
    void setDiscount(double d);
    void setSupplier(const QString& id);
    void setMore(bool on);
    void setSuppliers(const QList<Supplier>& list);
    void setError(const QString& e);

    // The PATCH body of the fields as they stand.
    Json saveBody() const;
    // A QCoro task runs at once up to its first suspension and resumes from the event loop. The
    // page may have been destroyed by then, so check that it still exists before touching members
    // after a co_await.
    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    QCoro::Task<void> pickImage();
    void onPhotoTap();
    // The picture shown in the header: the picked photo, else the stored one when here.
    std::optional<QPixmap> photo() const;

    // Codes, the scale PLU and labels (product_codes.cpp).
    const QList<ProductBarcode>& codes() const { return codes_; }
    bool codesLoaded() const { return codesLoaded_; }
    bool busy() const { return busy_; }
    std::optional<QString> plu() const { return plu_; }
    std::optional<QString> sampleBarcode() const { return sampleBarcode_; }
    int labelQty() const { return labelQty_; }
    bool labelWithPrice() const { return labelWithPrice_; }
    // The code list as loaded (tests and the gallery hand one in).
    void setCodes(const QList<ProductBarcode>& list);
    void setLabelQty(int n);
    void setLabelWithPrice(bool on);
    QStringList shownCodes() const;
    std::optional<QString> labelCode() const;
    ProductCodeField* codeField() const { return codeField_; }
    QCoro::Task<void> loadCodes();
    // The text is taken by value because a coroutine keeps its own copy of such a parameter; a
    // reference could dangle after the first suspension. The same holds for removeCode() and
    // labelSheet().
    QCoro::Task<void> addCode(QString text);
    QCoro::Task<void> removeCode(QString code);
    QCoro::Task<void> makeCode();
    QCoro::Task<void> makePlu();
    QCoro::Task<void> removePlu();
    QCoro::Task<void> scanCode();
    QCoro::Task<void> openLabels();
    QCoro::Task<void> labelSheet(QString code);
    // The label the sheet prints for the code, from the fields as they stand.
    LabelItem labelItem(const QString& code, const QString& name) const;

signals:
    void refreshed();

private:
    // Takes body and bar as ready widgets, so the same two pointers can go to the base class and
    // to build().
    ProductEditPage(const Product& product, QWidget* body, QWidget* bar, QWidget* parent);
    void build(QWidget* body, QWidget* bar);
    QWidget* buildHeader();
    QWidget* photoCorner();
    // The three callbacks receive an entry of items, not its shown text. They come by value, so
    // widgets can keep them after this call returns; whatever they capture must live as long.
    QWidget* chips(const QStringList& items, std::function<QString(const QString&)> label,
                   std::function<bool(const QString&)> selected, std::function<void(const QString&)> tap,
                   const QString& namePrefix, bool enabled = true);
    QWidget* unitPicker();
    QWidget* supplierPicker();
    QWidget* markupRow();
    QWidget* moreToggle();
    void refresh();
    void loadSuppliers();
    void startTask(QCoro::Task<void>&& t);
    void replaceIn(QWidget* host, QWidget* w);
    // An exception_ptr keeps the exception alive outside its catch block, where co_await is not
    // allowed, so a failure can be handled after the block has ended.
    void saveFailed(std::exception_ptr failure);
    void closeDone();
    // Static, so it has no page to rely on and can run after the page has closed.
    static void removeFailed(std::exception_ptr failure);
    QWidget* buildCodeField();
    QWidget* barcodesSection();
    QWidget* scaleSection();
    QWidget* codeRow(const QString& code, bool removable);
    void refreshCodes();
    void setCodeBusy(bool on);

    Product product_;
    ShopProfile profile_;
    bool gold_ = false;
    bool priceEdit_ = true, costView_ = true;
    // Reading a missing key with value() gives 0, so test contains() where no price and a price of
    // 0 must differ.
    QMap<QString, int64_t> goldPrices_;

    PriceBasis basis_;
    QString unit_, unit0_;
    QString stockText0_;
    double stockBase_ = 0;
    QString supplierId_;
    QString proba_;
    QString weightPrev_;
    double discount_ = 0;
    QList<Supplier> suppliers_;
    std::optional<QString> image_;
    QPixmap imagePixmap_;
    QString error_;
    bool saving_ = false;
    bool more_ = false;

    ProductFieldBox *name_ = nullptr, *sell_ = nullptr, *cost_ = nullptr, *stock_ = nullptr, *low_ = nullptr,
                    *weight_ = nullptr, *size_ = nullptr, *stone_ = nullptr;
    // QPointer turns null by itself when the widget is destroyed, so a later reader finds null and
    // not a dangling pointer.
    QPointer<QWidget> photoBox_;  // the header's photo, which the viewer grows from
    QWidget *header_ = nullptr, *probaHost_ = nullptr, *unitHost_ = nullptr, *basisHost_ = nullptr,
            *markupHost_ = nullptr, *sizeChipsHost_ = nullptr, *toggleHost_ = nullptr, *moreBlock_ = nullptr,
            *discountHost_ = nullptr, *supplierHost_ = nullptr, *errorHost_ = nullptr;
    QLabel *unitNote_ = nullptr, *floorNote_ = nullptr, *discountNote_ = nullptr, *basisCaption_ = nullptr;
    DsButton *saveButton_ = nullptr, *deleteButton_ = nullptr;

    QList<ProductBarcode> codes_;
    // Tells a list that has not been loaded from one that was loaded and is empty, since codes_ is
    // empty in both cases.
    bool codesLoaded_ = false;
    // Separate from saving_, so work on codes and the saving of the card can be told apart.
    bool busy_ = false;
    std::optional<QString> plu_;
    std::optional<QString> sampleBarcode_;
    int labelQty_ = 1;
    bool labelWithPrice_ = false;
    ProductCodeField* codeField_ = nullptr;
    QWidget *codesHost_ = nullptr, *scaleHost_ = nullptr;
};
