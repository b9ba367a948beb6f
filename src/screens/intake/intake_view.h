#pragma once
// The goods-intake form of the cash desk: one product line at a time, started
// from a typed or scanned code, a code handed over by the shell, a product
// picked among the name matches, or a product of the shared catalog. The
// product card (name, matches, where the values came from, code, category,
// IMEI, warranty, size), the gold card and the quantity and price card.

#include "core/json_view.h"
#include "core/models/goods.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_state.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class IntakeBoxField;
class QListWidget;
class QTimer;
class QVBoxLayout;
class TextInputFormatter;

class IntakeView : public QWidget {
    Q_OBJECT
public:
    IntakeView(std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken, std::function<void()> onSaved,
               QWidget* deskTabs = nullptr, QWidget* parent = nullptr);
    ~IntakeView() override;

    // The cash desk built the view again: a code held by the shell and a new
    // catalog product are taken after the current frame.
    void takeCode();

    const IntakeFormData& state() const { return state_->data(); }
    IntakeState* formState() const { return state_; }

    // The operations of the form.
    void lookupBarcode(const QString& code);
    // The steps of a look-up with an answer already in hand (the gallery's fixtures).
    void showLookup(const QString& code, const BarcodeLookup& answer);
    void scheduleMatches();
    void setName(const QString& name);
    void undoAutoCategory();
    void loadCats();
    void refresh();
    void onNameChanged(const QString& text);
    void pickProduct(const Product& p);
    void makeCode();
    void scanCamera();
    void pickUnit(const QString& unit);
    void pickBasis(const PriceBasis& basis);
    void setGold(std::optional<QString> proba, std::optional<QString> weight);
    void cancelLink();
    // Writes a value of the form: into the state, and the field shows it.
    void setCtrl(IntakeBoxField* field, const QString& text);

    // The fields (tests and the gallery drive them).
    IntakeBoxField* codeField() const { return code_; }
    IntakeBoxField* nameField() const { return name_; }
    IntakeBoxField* costField() const { return cost_; }
    IntakeBoxField* sellField() const { return sell_; }
    IntakeBoxField* totalField() const { return total_; }
    IntakeBoxField* qtyField() const { return qty_; }
    IntakeBoxField* expiryField() const { return expiry_; }
    IntakeBoxField* catField() const { return cat_; }
    IntakeBoxField* imeiField() const { return imei_; }
    IntakeBoxField* warrantyField() const { return warranty_; }
    IntakeBoxField* weightField() const { return weight_; }
    IntakeBoxField* sizeField() const { return size_; }
    IntakeBoxField* stoneField() const { return stone_; }
    QListWidget* suggestionList() const { return catList_; }
    QTimer* matchTimer() const { return state_->matchTimer(); }
    QString codeText() const;

    // Saving a line (the state saves it).
    void save(bool withLabel = false);
    // Opens the label sheet after "save and label" (tests replace it; empty restores the sheet).
    using LabelSheet = std::function<QCoro::Task<void>(QWidget* context, Product product)>;
    static void setLabelSheet(LabelSheet sheet);
    // The steps after a save with an answer already in hand (the gallery's fixtures).
    void showSaved(const Product& answer);

    // The layouts: desk from 900 logical pixels.
    static constexpr int kDeskWidth = 900;
    bool isDesk() const { return desk_; }
    QLineEdit* scanField() const { return scanEdit_; }
    // Enter in the desk scan bar.
    void submitScan();

    // The product photo and the label reading.
    void pickImage();
    void setImage(const std::optional<QString>& url);
    void readNameFromPhoto();

signals:
    void refreshed();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<void> scanCamera_();
    void takeCode_();
    void takeCatalog_(const std::optional<JsonView>& fromCatalog);
    void onTotalEdited_(const QString& text);
    void takeSuggestion_(const QString& category);

    QCoro::Task<void> openLabel_(Product product);
    QCoro::Task<void> pickImage_();
    QCoro::Task<std::optional<QString>> choosePhoto_();
    QCoro::Task<void> readName_();
    // The value a field shows; none for a field that is not the form's.
    QString* valueOf_(IntakeBoxField* field);
    // Every field writes what is typed or set into it into the state.
    void bindValues_();
    // The fields show the state's values.
    void showValues_();

    void build_(QWidget* deskTabs);
    void relayout_();
    QWidget* phoneLayout_();
    QWidget* deskLayout_();
    QWidget* actions_(bool stacked);
    QWidget* pcScanBar_();
    QWidget* summaryPanel_();
    QWidget* linesTable_();
    QWidget* scanCard_();
    void refreshLayout_();
    void refreshActions_();
    void refreshSummary_();
    void refreshLines_();
    void refreshPhoto_();
    QWidget* productCard_();
    QWidget* goldCard_();
    QWidget* qtyPriceCard_();
    void refreshProduct_();
    void refreshPrices_();
    void refreshGold_();
    std::function<void(const QString&)> tourWrite_(IntakeBoxField* field, std::shared_ptr<const TextInputFormatter> fmt,
                                                   std::function<void(const QString&)> change);
    QString startQty_() const;
    QString optMarker_() const;

    IntakeState* state_ = nullptr;
    // The state's data, which the form shows.
    const IntakeFormData& st_;
    std::function<void()> onCatalogTaken_;
    std::function<void()> onSaved_;
    Examples examples_;

    IntakeBoxField *code_ = nullptr, *name_ = nullptr, *cost_ = nullptr, *sell_ = nullptr, *total_ = nullptr,
                   *qty_ = nullptr, *expiry_ = nullptr, *cat_ = nullptr, *imei_ = nullptr, *warranty_ = nullptr,
                   *weight_ = nullptr, *size_ = nullptr, *stone_ = nullptr;
    QWidget *makeCodeButton_ = nullptr, *photoSlot_ = nullptr, *readSlot_ = nullptr, *matchSlot_ = nullptr,
            *stripSlot_ = nullptr, *goldCatSlot_ = nullptr, *warrantySlot_ = nullptr, *sizeChipSlot_ = nullptr,
            *noteSlot_ = nullptr, *unitSlot_ = nullptr, *basisSlot_ = nullptr, *markupSlot_ = nullptr,
            *perUnitSlot_ = nullptr, *summarySlot_ = nullptr, *probaSlot_ = nullptr, *goldAutoSlot_ = nullptr;
    QListWidget* catList_ = nullptr;

    // The cards of the form, placed by the layout of the width.
    QWidget* formCards_ = nullptr;
    QWidget* deskTabs_ = nullptr;
    QWidget* content_ = nullptr;
    bool desk_ = false;
    QPointer<QWidget> scanCardSlot_, summarySlots_[6], linesSlot_, readBarSlot_;
    QPointer<DsButton> saveButton_, saveLabelButton_;
    QPointer<QWidget> phoneScan_;
    QPointer<QLineEdit> scanEdit_;
};
