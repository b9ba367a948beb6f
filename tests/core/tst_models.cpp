// The data model classes: defaults of an empty object, lenient reading of
// mistyped values, and the derived values. Each row names a class, an input
// object and the expected results of some of its getters, rendered as text by
// model_getters.h (texts in quotes, null as null, lists in brackets).

#include "model_getters.h"

#include <QtTest>

namespace {

// "getter=rendered" pairs checked against Class.getter.
void row(const char* name, const char* cls, const char* input, QStringList expect) {
    // The values go in the order in which columns() adds the columns. The input is read as UTF-8
    // because one of the lenient rows holds bytes outside ASCII.
    QTest::newRow(name) << QString::fromLatin1(cls) << QString::fromUtf8(input) << expect;
}

// Has to run before the first row() of a data function, since QtTest needs the columns to exist
// before a row is filled. check() fetches them by these names.
void columns() {
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expect");
}

// Runs one row: the input is parsed once, a single view is laid over it, and each pair is looked
// up in the getter table and compared as text. A failed check returns from this function only, so
// the test slots do nothing after calling it.
void check() {
    QFETCH(QString, cls);
    QFETCH(QString, input);
    QFETCH(QStringList, expect);
    const JsonView view(Json::parse(input.toStdString()));
    for (const QString& pair : expect) {
        // Cuts at the first '=', so the expected text may contain one itself. An index of 0 would
        // mean a pair without a getter name.
        const auto eq = pair.indexOf(u'=');
        QVERIFY2(eq > 0, qPrintable(pair));
        const QString name = cls + u'.' + pair.left(eq);
        const auto get = modeltest::getter(name);
        // A misspelt getter in a row fails here with its full name instead of being called while
        // empty.
        QVERIFY2(get, qPrintable(QStringLiteral("no getter ") + name));
        QCOMPARE(get(view), pair.mid(eq + 1));
    }
}

} // namespace

// emptyObject, lenient and derived are tables run by the shared check(). The tests after them
// build models directly, because they are about things a rendered text cannot show: how long
// nested views live, how a list answer is split and when the JSON is read. The last one reads the
// model headers as text and holds them against the getter table in which check() looks up its
// names.
class TstModels : public QObject {
    Q_OBJECT
private slots:
    // What each class reads from {}: fixed defaults, null against 0, nested
    // views that are null against views over an empty object.
    void emptyObject_data() {
        columns();
        // The shop type and the language have fixed defaults and the name is an empty text, while
        // the address and the nested objects are null when missing.
        row("Shop", "Shop", "{}",
            {"id=0", "name=\"\"", "address=null", "shopType=\"oziq\"", "language=\"uz\"", "requireBarcode=false",
             "goldPrices=null", "receiptPaperMm=0", "receiptLayoutRaw=null", "receiptLogo=null", "employee=null",
             "group=null", "terms=null", "onboardingDone=null"});
        // Here id is null, where Shop gives 0. Price and stock fall to 0, but the weight and the
        // discounted price stay null, so unknown differs from zero.
        row("Product", "Product", "{}",
            {"id=null", "name=\"\"", "sellPrice=0", "stock=0", "barcode=null", "weightG=null",
             "priceAfterDiscount=null", "daysLeft=null", "noCode=false", "priceQty=null", "supplierId=null"});
        // product is null here, while ImeiInfo below gives an empty view for the same missing key.
        // Users of this class have to test for null first.
        row("BarcodeLookup", "BarcodeLookup", "{}",
            {"code=\"\"", "product=null", "scale=null", "catalog=null", "valid=null"});
        row("ScaleInfo", "ScaleInfo", "{}", {"plu=\"\"", "qty=0"});
        row("BarcodeCatalogHit", "BarcodeCatalogHit", "{}",
            {"id=null", "barcode=\"\"", "unit=\"dona\"", "categoryUz=null", "source=null"});
        row("ProductBarcode", "ProductBarcode", "{}", {"barcode=\"\""});
        row("Batch", "Batch", "{}", {"id=0", "qtyLeft=0", "expiryDate=null", "createdAt=\"\""});
        row("CatalogCategory", "CatalogCategory", "{}",
            {"id=0", "nameRu=\"\"", "glyph=null", "productCount=0", "children=[]"});
        row("CatalogProduct", "CatalogProduct", "{}",
            {"nameUz=\"\"", "nameRu=null", "unit=\"dona\"", "volumeValue=null", "imageUrl=null"});
        row("InventorySession", "InventorySession", "{}", {"marks=[]", "total=0"});
        row("StocktakeRow", "StocktakeRow", "{}", {"diff=0"});
        row("ImeiInfo", "ImeiInfo", "{}", {"product={}", "sold=null", "warranty=null"});
        row("Sale", "Sale", "{}", {"id=0"});
        // items is a text in a SaleRow, so it is null when missing, and not [] as in SaleDetail.
        row("SaleRow", "SaleRow", "{}",
            {"id=0", "returned=0", "paymentType=\"\"", "payMethods=null", "items=null", "createdBy=null"});
        row("RecentSale", "RecentSale", "{}", {"id=0", "total=0", "customerName=null"});
        row("SaleDetail", "SaleDetail", "{}",
            {"id=0", "discount=0", "payments=[]", "items=[]", "returns=[]", "customer=null", "seller=null",
             "shop=null"});
        row("SaleItem", "SaleItem", "{}", {"name=\"\"", "qty=0", "unit=\"dona\"", "returnedQty=0"});
        row("ReturnLookup", "ReturnLookup", "{}", {"product=null", "scale=null", "candidates=[]"});
        row("ReturnCandidate", "ReturnCandidate", "{}", {"saleId=0", "leftQty=0", "payMethods=null"});
        row("ReturnsInfo", "ReturnsInfo", "{}", {"items=[]", "count=0"});
        row("ReturnRow", "ReturnRow", "{}", {"saleId=null", "refundType=\"\"", "reason=null", "total=0"});

        row("Customer", "Customer", "{}",
            {"id=0", "language=\"uz\"", "telegramUserId=null", "creditLimit=0", "isBlocked=false", "trust=null"});
        row("CustomerDetail", "CustomerDetail", "{}", {"language=\"uz\"", "trust=null", "debts=[]"});
        row("Trust", "Trust", "{}", {"level=\"new\"", "onTime=0", "overdueDays=0", "avgLateDays=0"});
        row("Debt", "Debt", "{}", {"id=0", "left=0", "customerName=\"\"", "dueDate=null"});
        row("CustomerTelegram", "CustomerTelegram", "{}", {"link=null", "linked=false"});
        row("Supplier", "Supplier", "{}", {"id=0", "name=\"\"", "phone=null", "balance=0"});
        row("SupplierDetail", "SupplierDetail", "{}", {"phone=null", "debts=[]"});
        row("SupplierDebt", "SupplierDebt", "{}", {"paidAmount=0", "note=null", "status=\"active\""});
        row("SupplierTelegram", "SupplierTelegram", "{}", {"linked=false", "phone=null", "invite=null"});
        row("Order", "Order", "{}",
            {"id=0", "status=\"draft\"", "items=[]", "supplierId=null", "supplierPhone=null", "createdAt=\"\""});
        row("OrderSuggestion", "OrderSuggestion", "{}", {"stock=0", "sold30=0", "supplierId=null"});
        row("TransferRow", "TransferRow", "{}",
            {"id=0", "status=\"\"", "direction=\"\"", "linesCount=0", "shortageLines=null", "totalSell=0",
             "totalCost=null", "hasCost=false", "receivedSell=null", "decidedAt=null"});
        // side and the three can flags are read from viewer, so an empty viewer leaves them blank
        // and false.
        row("TransferDetail", "TransferDetail", "{}",
            {"transfer={}", "items=[]", "viewer={}", "side=\"\"", "canAccept=false", "canCancel=false",
             "canCreate=false", "duplicate=false"});
        row("TransferItem", "TransferItem", "{}",
            {"id=0", "unit=\"dona\"", "qtyReceived=null", "toProduct=null", "outcome=null", "slices=[]", "meta={}"});
        row("TransferBrief", "TransferBrief", "{}",
            {"name=\"\"", "unit=\"dona\"", "stock=0", "inStocktake=false", "weightG=null"});
        row("TransferSummary", "TransferSummary", "{}",
            {"hasAny=false", "incomingPending=0", "outgoingPending=0", "targets=0"});
        row("GroupInfo", "GroupInfo", "{}", {"branches=[]", "isBranch=false", "rootName=\"\""});
        row("GroupShop", "GroupShop", "{}", {"id=0", "address=null", "isMain=false", "current=false"});
        row("BranchesInfo", "BranchesInfo", "{}", {"shops=[]", "currentId=0", "canCreate=false", "maxBranches=0"});
        row("BranchRow", "BranchRow", "{}", {"employees=0", "pendingTransfers=0"});

        row("Shift", "Shift", "{}",
            {"id=0", "status=\"\"", "isOpen=false", "closedAt=null", "openingCash=0", "countedCash=null",
             "difference=null", "cashSales=null", "salesCount=0"});
        // The two visible flags default to true, where flags such as canAccept default to false:
        // an answer without these keys hides nothing.
        row("Dashboard", "Dashboard", "{}",
            {"today={}", "week=[]", "net=0", "dailyGoal=0", "salesVisible=true", "debtsVisible=true",
             "recentSales=[]", "dueToday=[]", "supplierDue=[]", "lowStock=[]"});
        row("DashboardToday", "DashboardToday", "{}", {"revenue=0", "netProfit=0", "count=0"});
        row("Report", "Report", "{}", {"revenue=0", "count=0", "topProducts=[]", "expensesByCategory=[]"});
        row("EmployeeStat", "EmployeeStat", "{}", {"name=null", "revenue=0", "salesCount=0"});
        row("MyKpi", "MyKpi", "{}",
            {"employee=null", "plan=null", "bonus=null", "netRevenue=0", "planPct=null", "bonusBase=null"});
        row("KpiPlan", "KpiPlan", "{}", {"planAmount=0", "bonusPercent=0", "planBonus=0"});
        row("KpiBonus", "KpiBonus", "{}", {"planPart=0", "percentPart=0", "total=0"});
        // Null permissions mean that none were sent, which is not the same as an empty list; the
        // derived rows cover both.
        row("Employee", "Employee", "{}",
            {"id=0", "name=\"\"", "isActive=false", "pin=null", "permissions=null", "onboardingDone=null"});
        row("EmployeeLogin", "EmployeeLogin", "{}", {"employeeName=null", "createdAt=\"\""});
        row("PermCatalog", "PermCatalog", "{}", {"groups=[]", "presets={}"});
        row("NotifPage", "NotifPage", "{}", {"items=[]", "next=null", "seenAt=\"\"", "multi=false"});
        row("NotifItem", "NotifItem", "{}",
            {"kind=\"\"", "titleKey=\"\"", "params={}", "detailKey=null", "detailParams={}", "amount=null",
             "sign=0", "count=null", "ref={}", "tappable=null", "own=false"});
        // Missing items give null here, not [] as in most list getters of this table. The size and
        // speed have defaults of their own, 14 and 20.
        row("Announce", "Announce", "{}",
            {"items=null", "enabled=false", "text=\"\"", "color=null", "size=14", "weight=\"normal\"", "speed=20",
             "audience=\"all\""});
        row("TermsState", "TermsState", "{}",
            {"required=null", "accepted=false", "blocking=null", "effectiveAt=null"});
        row("RemindersInfo", "RemindersInfo", "{}", {"stats={}", "logs=[]", "defaultMode=\"soft\""});
        row("ReminderLog", "ReminderLog", "{}",
            {"id=0", "kind=null", "status=\"\"", "actionable=false", "amount=null", "payload=null"});
        row("Expense", "Expense", "{}",
            {"id=0", "amount=0", "category=\"\"", "note=null", "isRecurring=false", "createdByName=null"});
        row("ExpensesInfo", "ExpensesInfo", "{}",
            {"items=[]", "total=0", "count=0", "byCategory=[]", "suggestions=[]"});
        row("AiStatus", "AiStatus", "{}", {"enabled=false", "dailyLimit=0", "leftToday=null", "model=\"\""});
        row("AiMessage", "AiMessage", "{}", {"role=\"\"", "imageUrl=null", "imageUrls=[]"});
        row("AiPriceItem", "AiPriceItem", "{}", {"nom=\"\"", "eski=0", "yangi=0"});
    }
    void emptyObject() { check(); }

    // Values of the wrong kind fall back leniently, never fail.
    void lenient_data() {
        columns();
        // Texts are trimmed before they are read, "0x1F" is taken as hexadecimal 31, and 4.5 days
        // become 5, so a fraction is rounded and not cut off.
        row("numbers as text", "Product",
            R"({"id": "17", "sell_price": " 12500.5 ", "stock": "3", "days_left": "4.5", "supplier_id": "0x1F"})",
            {"id=17", "sellPrice=12500.5", "stock=3", "daysLeft=5", "supplierId=31"});
        row("prices of a price draft", "AiPriceItem", R"({"nom": 7, "eski": "12000", "yangi": [1]})",
            {"nom=\"7\"", "eski=12000", "yangi=0"});
        // The same failure gives null from a nullable getter and 0 from a plain one. A decimal
        // comma is not accepted, and the words NaN and Infinity count as unreadable, which keeps
        // such values out of later sums.
        row("unparsable numbers", "Product",
            R"({"id": "abc", "sell_price": "12,5", "weight_g": "NaN", "price_qty": "Infinity", "stock": [1]})",
            {"id=null", "sellPrice=0", "weightG=null", "priceQty=null", "stock=0"});
        // A flag sent as text is trimmed and read without regard to case, but "yes" does not count
        // as true.
        row("flags as 1 and text", "Shop",
            R"({"require_barcode": 1, "allow_negative_stock": " TRUE ", "admin_session": "yes"})",
            {"requireBarcode=true", "allowNegativeStock=true", "adminSession=false"});
        // A number other than 0 is true, so 2 is as well; the text "0" and null are false.
        row("flags as 0 and 2", "GroupShop", R"({"is_main": 0, "current": 2, "blocked": "0", "closed": null})",
            {"isMain=false", "current=true", "blocked=false", "closed=false"});
        // 5.0 becomes "5" without a decimal part, and a phone sent as a number keeps its digits.
        // Null counts as missing, so the shop type takes its default.
        row("numbers as texts", "Shop", R"({"name": 5.0, "phone": 998901234567, "shop_type": null})",
            {"name=\"5\"", "phone=\"998901234567\"", "shopType=\"oziq\""});
        row("null lists", "SaleDetail", R"({"items": null, "payments": null, "returns": null})",
            {"items=[]", "payments=[]", "returns=[]"});
        // Entries that are not objects are skipped and the others keep their order, so positions
        // can differ from those in the JSON.
        row("list of mixed items", "SaleDetail", R"({"items": [{"name": "a"}, 5, null, "x", {"name": "b"}]})",
            {"items=[{\"name\":\"a\"},{\"name\":\"b\"}]"});
        // A lone object is not taken as a list of one.
        row("map where list expected", "Dashboard", R"({"recent_sales": {"id": 1}, "week": "x"})",
            {"recentSales=[]", "week=[]"});
        row("list where map expected", "Dashboard", R"({"today": [{"revenue": 5}]})",
            {"today={}", "net=0"});
        // These nested views turn null for a text, a list or a number alike, where today in the
        // row above becomes an empty view.
        row("nested object as text", "Shop", R"({"employee": "x", "group": [], "terms": 1})",
            {"employee=null", "group=null", "terms=null"});
        // A list at the top reads like an empty object; its first entry is not looked into.
        row("whole answer is a list", "Shop", R"([{"id": 3, "shop_type": "kiyim"}])",
            {"id=0", "shopType=\"oziq\""});
        row("whole answer is null", "Dashboard", "null", {"salesVisible=true", "today={}"});
        // Integers are clamped to the signed 64-bit range, so 1e300 and 2^64 - 1 both end at its
        // top. 1e308 still fits a double and stays, while "1e999" would be infinite and counts as
        // unreadable.
        row("huge numbers", "Shift",
            R"({"id": 1e300, "sales_count": 18446744073709551615, "opening_cash": 1e308, "expected_cash": "1e999"})",
            {"id=9223372036854775807", "salesCount=9223372036854775807", "openingCash=1e+308",
             "expectedCash=0"});
        row("huge negative", "Expense", R"({"id": -1e300, "amount": "-1e999"})",
            {"id=-9223372036854775808", "amount=0"});
        // A nested view renders as the JSON it covers, so "2" and "7" keep their quotes:
        // conversion happens in the getters, not when the view is made.
        row("nested views read leniently", "CatalogCategory",
            R"({"children": [{"id": "2", "children": [{"product_count": "7"}]}, 3]})",
            {"children=[{\"id\":\"2\",\"children\":[{\"product_count\":\"7\"}]}]"});
        // The three bytes are U+FFFD, the replacement character, in UTF-8 and must come through
        // unchanged. A raw string would leave the \x escapes undecoded, hence the ordinary
        // literal.
        row("replaced bytes", "NotifItem", "{\"title_key\": \"a\xef\xbf\xbd\"}", {"titleKey=\"a\xef\xbf\xbd\""});
    }
    void lenient() { check(); }

    // Values the models derive rather than read from one key.
    void derived_data() {
        columns();
        // Both amounts are read leniently before the subtraction: 150000 - 50000 = 100000.
        row("debt left from text and real", "Debt", R"({"amount": "150000", "paid_amount": 50000.0})",
            {"left=100000"});
        row("debt left with paid as text", "Debt", R"({"amount": 80000, "paid_amount": " 30000.5 "})",
            {"left=49999.5"});
        // An unreadable payment counts as 0, so the full amount stays due.
        row("debt left with unreadable paid", "Debt", R"({"amount": 70000, "paid_amount": "abc"})",
            {"left=70000"});
        // An object is written out again as compact JSON, so the caller gets text whether the
        // layout came as an object or as a text.
        row("layout object as JSON text", "Shop", R"({"receipt_layout": {"blocks": []}})",
            {"receiptLayoutRaw=\"{\"blocks\":[]}\""});
        // z stays ahead of a: keys keep the order of the input and are not sorted.
        row("layout keeps key order", "Shop", R"({"receipt_layout": {"z": 1, "a": [true, "x"]}})",
            {"receiptLayoutRaw=\"{\"z\":1,\"a\":[true,\"x\"]}\""});
        row("layout text", "Shop", "{\"receipt_layout\": \"{\\\"blocks\\\":[1]}\"}",
            {"receiptLayoutRaw=\"{\"blocks\":[1]}\""});
        // An empty text counts as no layout, and so do the list and the number in the next two
        // rows.
        row("layout empty text", "Shop", R"({"receipt_layout": ""})", {"receiptLayoutRaw=null"});
        row("layout list", "Shop", R"({"receipt_layout": [1]})", {"receiptLayoutRaw=null"});
        row("layout number", "Shop", R"({"receipt_layout": 5})", {"receiptLayoutRaw=null"});
        row("logo empty", "Shop", R"({"receipt_logo": ""})", {"receiptLogo=null"});
        row("logo set", "Shop", R"({"receipt_logo": "/l.png"})", {"receiptLogo=\"/l.png\""});
        // Unlike the shop's name or phone, a number is not turned into text here.
        row("logo a number", "Shop", R"({"receipt_logo": 5})", {"receiptLogo=null"});
        row("employee signed in", "Shop", R"({"employee": {"id": "4", "permissions": ["sell"]}})",
            {"employee={\"id\":\"4\",\"permissions\":[\"sell\"]}"});
        // This row and the next two show three states: null stays null, 0 is false and the text
        // "true" is true.
        row("valid null", "BarcodeLookup", R"({"valid": null})", {"valid=null"});
        row("valid 0", "BarcodeLookup", R"({"valid": 0})", {"valid=false"});
        row("valid text true", "BarcodeLookup", R"({"valid": "true"})", {"valid=true"});
        row("imei product never null", "ImeiInfo", R"({"product": "x"})", {"product={}"});
        // hasCost asks whether the key is present, not what it holds, so a cost sent as null still
        // gives true.
        row("cost key with null", "TransferRow", R"({"total_cost": null})", {"hasCost=true", "totalCost=null"});
        row("cost key with text", "TransferRow", R"({"total_cost": "1200"})", {"hasCost=true", "totalCost=1200"});
        row("viewer flags", "TransferDetail",
            R"({"viewer": {"side": "to", "can_accept": 1, "can_cancel": "0", "can_create": "true"}})",
            {"side=\"to\"", "canAccept=true", "canCancel=false", "canCreate=true"});
        row("viewer not a map", "TransferDetail", R"({"viewer": [1], "transfer": null})",
            {"side=\"\"", "canAccept=false", "transfer={}"});
        row("detail keeps customer getters", "CustomerDetail",
            R"({"credit_limit": "500000", "trust": {"level": "good"}, "debts": [{"amount": 3}]})",
            {"creditLimit=500000", "trust={\"level\":\"good\"}", "debts=[{\"amount\":3}]"});
        row("supplier detail keeps supplier getters", "SupplierDetail",
            R"({"balance": "10", "debts": [{"status": "closed"}, 1]})",
            {"balance=10", "debts=[{\"status\":\"closed\"}]"});
        row("shift open", "Shift", R"({"status": "open"})", {"isOpen=true"});
        row("shift closed", "Shift", R"({"status": "closed"})", {"isOpen=false"});
        // Case matters in the status, though it does not in the text of a flag.
        row("shift status is exact", "Shift", R"({"status": "OPEN"})", {"isOpen=false"});
        // Null counts as missing and gives the default, true; a 0 does turn the flag off.
        row("sales visible null", "Dashboard", R"({"sales_visible": null, "debts_visible": 0})",
            {"salesVisible=true", "debtsVisible=false"});
        row("sales visible text", "Dashboard", R"({"sales_visible": "false", "debts_visible": "1"})",
            {"salesVisible=false", "debtsVisible=true"});
        row("today from the answer", "Dashboard", R"({"today": {"revenue": "1500", "count": "2"}})",
            {"today={\"revenue\":\"1500\",\"count\":\"2\"}"});
        // This row and the next keep an empty list apart from null. Of the two after them, the
        // first drops a null entry and turns 5 into "5", and the second makes [] of a value that
        // is no list.
        row("permissions empty", "Employee", R"({"permissions": []})", {"permissions=[]"});
        row("permissions null", "Employee", R"({"permissions": null})", {"permissions=null"});
        row("permissions mixed", "Employee", R"({"permissions": ["sell", null, 5]})",
            {"permissions=[\"sell\",\"5\"]"});
        row("permissions not a list", "Employee", R"({"permissions": "sell"})", {"permissions=[]"});
        // A preset whose value is not a list keeps its name and gets an empty list.
        row("presets", "PermCatalog", R"({"presets": {"cashier": ["sell"], "x": "y"}})",
            {"presets={\"cashier\":[\"sell\"],\"x\":[]}"});
        row("presets not a map", "PermCatalog", R"({"presets": [["sell"]]})", {"presets={}"});
        row("announce items", "Announce", R"({"items": [{"text": "a"}, 1]})", {"items=[{\"text\":\"a\"}]"});
        // The wrong kind of value gives [], while a missing key gives null, as emptyObject shows.
        row("announce items not a list", "Announce", R"({"items": {"text": "a"}})", {"items=[]"});
        // "x" cannot be read, so the speed takes its default of 20 and not 0.
        row("announce size as text", "Announce", R"({"size": "16", "speed": "x"})", {"size=16", "speed=20"});
        row("blocking false", "TermsState", R"({"blocking": false})", {"blocking=false"});
        row("blocking 1", "TermsState", R"({"blocking": 1})", {"blocking=true"});
        row("image urls not a list", "AiMessage", R"({"image_urls": "x"})", {"imageUrls=[]"});
        row("image urls mixed", "AiMessage", R"({"image_urls": ["/a.jpg", null, 7]})",
            {"imageUrls=[\"/a.jpg\",\"7\"]"});
        row("notification params", "NotifItem", R"({"params": {"n": 3}, "ref": "x", "detail_params": null})",
            {"params={\"n\":3}", "ref={}", "detailParams={}"});
    }
    void derived() { check(); }

    // Views of nested objects and list items share the answer: they stay
    // valid after the view they came from is gone.
    void nestedViewsOutliveTheirOwner() {
        // Declared outside the block so that they outlast it: at its end the CustomerDetail and
        // the ImeiInfo are destroyed. Views that merely pointed into their owner's JSON would be
        // left dangling for the checks below.
        QList<Debt> debts;
        std::optional<Trust> trust;
        Product product;
        {
            CustomerDetail c(Json::parse(R"({"trust": {"level": "bad", "late": "2"},
                "debts": [{"amount": "900", "paid_amount": 100}, {"amount": 5}]})"));
            debts = c.debts();
            trust = c.trust();
            ImeiInfo imei(Json::parse(R"({"product": {"name": "Telefon", "stock": "1"}})"));
            product = imei.product();
        }
        QCOMPARE(debts.size(), 2);
        // 900 sent as text less 100 sent as a number; the second debt has no payment, so its 5
        // stays.
        QCOMPARE(debts[0].left(), 800.0);
        QCOMPARE(debts[1].left(), 5.0);
        QVERIFY(trust);
        QCOMPARE(trust->level(), QStringLiteral("bad"));
        QCOMPARE(trust->late(), int64_t(2));
        QCOMPARE(product.name(), QStringLiteral("Telefon"));
        QCOMPARE(product.stock(), 1.0);
    }

    // A whole list answer becomes models over one shared document.
    void mapListOfAnswer() {
        const auto rows = models::mapList<SaleRow>(
            Json::parse(R"([{"id": "1", "total": "2500"}, "junk", null, {"id": 2, "items": "Non x2"}])"));
        // The two entries that are not objects are skipped, so rows[1] is the fourth entry of the
        // input.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].id(), int64_t(1));
        QCOMPARE(rows[0].total(), 2500.0);
        QCOMPARE(rows[1].items(), std::optional<QString>(QStringLiteral("Non x2")));
        // mapList wants the list itself and does not look for one under a key.
        QVERIFY(models::mapList<Expense>(Json::parse(R"({"items": []})")).isEmpty());
    }

    // Getters read the map when called, so a change made elsewhere shows.
    void readsTheMapWhenCalled() {
        // The test keeps a writable pointer while both models share the same document as const, so
        // it can change the values behind them.
        auto doc = std::make_shared<Json>(Json::parse(R"({"status": "draft", "today": {"revenue": 1}})"));
        const Order order{JsonView(std::shared_ptr<const Json>(doc))};
        const Dashboard dash{JsonView(std::shared_ptr<const Json>(doc))};
        QCOMPARE(order.status(), QStringLiteral("draft"));
        (*doc)["status"] = "sent";
        (*doc)["today"]["revenue"] = "42";
        // A model that had copied its values would still show the old ones. The revenue has also
        // turned from a number into a text, which today() reads leniently.
        QCOMPARE(order.status(), QStringLiteral("sent"));
        QCOMPARE(dash.today().revenue(), 42.0);
    }

    // The table of getters that the fuzz test walks must hold every getter of
    // every model header (inherited ones under the derived class too).
    void everyGetterIsListed() {
        // With the variable unset the path becomes /src/core/models, and the test is skipped
        // unless that directory exists.
        const QDir dir(qEnvironmentVariable("ZELMORA_SOURCE_DIR") + QStringLiteral("/src/core/models"));
        if (!dir.exists()) QSKIP("ZELMORA_SOURCE_DIR is not set");
        QSet<QString> listed;
        for (const auto& e : modeltest::getters()) listed << QString::fromLatin1(e.name);

        // The headers are matched line by line, not parsed. A class line has to start in the first
        // column and name a public base; a getter is an indented name() const with no bracket,
        // brace or semicolon before it. Declarations laid out otherwise are passed over.
        static const QRegularExpression classRe(QStringLiteral(R"(^class (\w+) : public (\w+))"));
        static const QRegularExpression getterRe(QStringLiteral(R"(^\s+[^;{}()]*[\s>](\w+)\(\) const)"));
        QMap<QString, QString> base;
        QMap<QString, QStringList> own;
        for (const QString& f : dir.entryList({QStringLiteral("*.h")})) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString cls;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                if (auto m = classRe.match(line); m.hasMatch()) {
                    cls = m.captured(1);
                    base[cls] = m.captured(2);
                    // Makes an entry even for a class without getters of its own, so that the loop
                    // below still visits it.
                    own[cls];
                } else if (auto g = getterRe.match(line); g.hasMatch() && !cls.isEmpty()) {
                    own[cls] << g.captured(1);
                }
            }
        }
        // Guards against passing on nothing: if the patterns stopped matching, the loop below
        // would have no class to check.
        QVERIFY(own.size() >= 60);
        for (auto it = own.begin(); it != own.end(); ++it) {
            QStringList all;
            // Climbs from base to base until one is not among the scanned classes. A derived class
            // thus needs the inherited getters listed under its own name, as with
            // CustomerDetail.creditLimit.
            for (QString c = it.key(); own.contains(c); c = base.value(c)) all << own[c];
            // A class with no getters, own or inherited, has to be in the table under its bare
            // name.
            if (all.isEmpty()) QVERIFY2(listed.contains(it.key()), qPrintable(it.key()));
            for (const QString& g : all) {
                const QString name = it.key() + u'.' + g;
                QVERIFY2(listed.contains(name), qPrintable(name));
            }
        }
    }
};

// Nothing here draws, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TstModels)
#include "tst_models.moc"
