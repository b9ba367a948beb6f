#pragma once
// What the goods-intake form knows, and its calls to the service. The form's
// layouts read it and call it; the state owns every call in flight, so an
// answer it no longer waits for (a newer look-up or name, the form gone)
// touches nothing.

#include "core/json.h"
#include "core/json_view.h"
#include "core/models/goods.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/intake/intake_rules.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QObject>
#include <QStringList>

#include <optional>

class QTimer;

// The shared-catalog product the line comes from; while it exists the save sends its id.
struct IntakeCatalogLink {
    int64_t catalogId = 0;
    QString name;
    QString unit;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> scannedCode;  // none when the link came from the catalog browser
};

// A category filled in automatically, remembered so that it can be taken back.
struct IntakeAutoCat {
    QString code;
    QString name;
    QString previous;
    QString category;
    bool fromCode = false;
};

// The typed values of the form, as its fields show them.
struct IntakeValues {
    QString code, name, cost, sell, total, qty, expiry, category, imei, warranty, weight, size, stone;
};

struct IntakeFormData {
    ShopProfile profile;
    bool gold = false;
    QString shopType;
    QString unit = QStringLiteral("dona");
    PriceBasis basis;
    std::optional<QString> typedTotal;
    QStringList categories;
    IntakeValues values;
    std::optional<QString> image;
    QByteArray imageBytes;
    // The photo tile's signature, made when the photo is set.
    QString photoSig = QStringLiteral("none");
    bool saving = false;
    bool reading = false;
    // The barcode field was typed into since the form was last cleared.
    bool codeTyped = false;
    QString proba = QStringLiteral("585");
    QString lastWeight;
    QString codeNote;
    QList<Product> matches;
    std::optional<Product> found;
    // The shop's own product that the code in the field named (the barcode look-up's answer).
    std::optional<Product> codeProduct;
    std::optional<IntakeCatalogLink> link;
    int lookupSeq = 0;
    std::optional<IntakeAutoCat> autoCat;
    int matchSeq = 0;
    // Lines received since the view opened, newest first.
    QList<IntakeLine> lines;
    // The last catalog object taken, kept by identity (the document stays alive).
    std::optional<JsonView> takenCatalog;
    // The shop's gram prices by fineness.
    QMap<QString, int64_t> goldPrices;
};

class IntakeState : public QObject {
    Q_OBJECT
public:
    // The shop's type, units and gold come from the session.
    explicit IntakeState(QObject* parent = nullptr);

    const IntakeFormData& data() const { return d_; }
    // The fields write what is typed here; tests set a state up through it.
    IntakeFormData& edit() { return d_; }

    // A new look-up begins: the answers of every earlier one are dropped.
    int beginLookup();
    // Asks the service about the code for the look-up begun last; its answer comes as lookedUp.
    void fetchLookup(const QString& code);

    // The name matches follow the name after a short pause; a name that needs
    // none (too short, the product picked, one-piece goods) clears them.
    void scheduleMatches(const QString& name);
    QTimer* matchTimer() const { return matchTimer_; }

    void loadCategories();
    // Asks the service for a fresh code of the shop: codeMade or codeFailed.
    void makeCode();

    // Calls sent and not yet answered.
    int inFlight() const { return inFlight_; }

    // The fields the shop's form has: a value of a field it lacks is never sent.
    bool hasImei() const { return d_.profile.hasImei; }
    bool hasSize() const { return d_.profile.hasSizes || d_.gold; }
    // The quantity a cleared form starts from.
    QString startQty() const;

    // Figures of the line as the values now stand.
    double qtyNum() const;
    int64_t basisCost() const;
    int64_t basisSell() const;
    double unitCost() const;
    double unitSell() const;
    double margin() const;
    int64_t basisMargin() const;
    QString totalComputed() const;
    QStringList suggestions() const;
    bool nameEmpty() const;
    bool codeMissing() const;
    // The missing code is told once the line was begun (a name or a code typed), not on an untouched form.
    bool codeMissingShown() const;
    // The total paid follows the quantity and cost until it is typed.
    void syncTotal();
    void setImage(const std::optional<QString>& url);
    // Takes back a category filled in automatically, unless it was changed since.
    void undoAutoCategory();

    // The request body of the line as the form now stands.
    Json saveBody() const;
    IntakeLine formLine() const;
    // Saves the line once per press; the outcome is told as a toast, a saved
    // line as lineSaved (then labelWanted after "save and label").
    void save(bool withLabel = false);
    // The saved line added to the received ones and the form cleared for the next.
    void takeSaved(const Product& saved, IntakeLine line);
    // Reads the label photo and fills the empty values from it.
    void readLabel(const QString& photo);

    // A typed or scanned code: the line starts from it, and a code long enough is looked up.
    void lookupBarcode(const QString& code);
    // The code typed into its field.
    void codeEdited(const QString& code);
    // The steps of a look-up: the line begun from the code, then the answer taken.
    void startLookup(const QString& code);
    void applyLookup(const BarcodeLookup& answer, const QString& code);
    void setName(const QString& name);
    // The name typed: a picked or linked product it no longer names is let go.
    void nameEdited(const QString& text);
    // A name entered in the desk scan bar.
    void nameFromScan(const QString& text);
    void pickProduct(const Product& p);
    void cancelLink();
    // A product of the shared catalog; false when that same object was taken already.
    bool takeCatalog(const JsonView& item);
    bool takenCatalogIs(const JsonView& item) const;
    // The quantity or the cost typed: the total follows them again.
    void qtyOrCostEdited();
    // The total paid typed: the cost follows it.
    void totalEdited(const QString& text);
    void pickBasis(const PriceBasis& basis);
    void pickUnit(const QString& unit);
    void setGold(std::optional<QString> proba, std::optional<QString> weight);
    // One value set by a pick (a chip, a suggestion).
    void setValue(QString IntakeValues::*value, const QString& text);

signals:
    void changed();
    // A line was saved and the form cleared for the next one.
    void lineSaved(const Product& product);
    // After "save and label": the saved product's label is wanted.
    void labelWanted(const Product& product);
    void lookedUp(const QString& code, const BarcodeLookup& answer);
    void codeMade(const QString& code);
    void codeFailed(const QString& message);

private:
    QCoro::Task<void> lookup_(QString code, int seq);
    QCoro::Task<void> matches_(QString q, int seq);
    QCoro::Task<void> categories_();
    QCoro::Task<void> makeCode_();
    QCoro::Task<void> save_(bool withLabel);
    void clearForNext_();
    QCoro::Task<void> readLabel_(QString photo);
    void fillFromLabel_(const Json& answer, const QString& photo);
    void recordAutoCat_(const QString& code, const QString& name, const QString& category, bool fromCode);
    void applyCatalogPick_(const IntakeCatalogLink& link);
    void fillFromCatalogHit_(const BarcodeCatalogHit& h, const QString& code);
    void fillPrices_(const QString& unit, std::optional<double> priceQty, double cost, double sell);
    void changedWithTotal_();

    IntakeFormData d_;
    QTimer* matchTimer_ = nullptr;
    QString pendingMatchQ_;
    int pendingMatchSeq_ = 0;
    int inFlight_ = 0;
};
