/*
 * Builds the owner's start checklist from three service reads and delivers it to a waiting object.
 * loadChecklist gathers the facts one read at a time, checklistItems turns them into rows, and
 * currentIndex and doneCount work on those rows. OnbChecklistLoad::start runs this chain detached
 * and at most once per object.
 */
#include "screens/onboarding/onb_intro.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/i18n.h"
#include "core/session.h"

#include <QDebug>

namespace {

QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Call it only from inside a catch block: the error text comes from the exception being handled at
// that moment.
void logFailure(const char* what) {
    qDebug().noquote() << QStringLiteral("checklist %1: %2").arg(QLatin1String(what), api::errorText(std::current_exception()));
}

} // namespace

namespace onb_intro {

QString shopTitle(const std::optional<JsonView>& shop) {
    QStringList parts;
    if (shop) {
        const QString name = shop->s("name").trimmed();
        if (!name.isEmpty()) parts << name;
        const QString type = shop->s("shop_type").trimmed();
        if (!type.isEmpty()) {
            // The type code becomes a translation key, so a type of "food" looks up "stype_food".
            const QString typeName = i18n::t(QStringLiteral("stype_") + type);
            if (!typeName.isEmpty()) parts << typeName;
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QList<OnbCheckItem> checklistItems(const std::optional<JsonView>& shop, const ChecklistFacts& f) {
    // One fact settles two rows: any product at all marks both the starter set and the first
    // receipt as done.
    const bool goods = f.products > 0;
    const QString n = QString::number(f.products);
    QList<OnbCheckItem> out;
    out << OnbCheckItem{tx("Do'kon yaratildi", "Магазин создан"), shopTitle(shop), true, false};
    out << OnbCheckItem{tx("Boshlang'ich to'plam", "Стартовый набор"),
                        goods ? i18n::tx(n + QStringLiteral(" ta tovar omborda"), n + QString::fromUtf8(" товаров на складе"))
                              : tx("Ombor hali bo'sh", "Склад пока пуст"),
                        goods, false};
    out << OnbCheckItem{tx("Birinchi tovar kirimi", "Первый приход товара"),
                        tx("Kassa → «Tovar kirimi»", "Касса → «Приход товара»"), goods, false};
    out << OnbCheckItem{tx("Birinchi sotuv", "Первая продажа"),
                        tx("Kassada savatga qo'shing", "Добавьте в корзину в Кассе"), f.sale, false};
    out << OnbCheckItem{tx("Sotuvchi taklif qilish", "Пригласить продавца"),
                        tx("Xodimlar → PIN bilan kirish", "Сотрудники → вход по PIN"), f.employee, true};
    return out;
}

QCoro::Task<QList<OnbCheckItem>> loadChecklist() {
    // Copied before the first wait: the session may change under the reads.
    const std::optional<JsonView> shop = Session::shop();
    ChecklistFacts f;
    // Each read has its own try, so a failed one leaves its default in f and the next still runs.
    try {
        auto call = Api::products();
        const QList<Product> list = co_await std::move(call);
        f.products = int(list.size());
    } catch (...) {
        logFailure("products");
    }
    try {
        // One row is enough, because only whether the list is empty matters.
        auto call = Api::sales(1);
        const QList<SaleRow> list = co_await std::move(call);
        f.sale = !list.isEmpty();
    } catch (...) {
        logFailure("sales");
    }
    try {
        auto call = Api::employees();
        const QList<Employee> list = co_await std::move(call);
        f.employee = !list.isEmpty();
    } catch (...) {
        logFailure("employees");
    }
    co_return checklistItems(shop, f);
}

// With no products the answer is 1; with products but no sale it is 3; with both it is -1, even if
// no employee exists.
int currentIndex(const QList<OnbCheckItem>& items) {
    for (int i = 0; i < items.size(); ++i)
        if (!items[i].done && !items[i].optional) return i;
    return -1;
}

// Optional items count here too, so 4 of 5 can be done while currentIndex already gives -1.
int doneCount(const QList<OnbCheckItem>& items) {
    int n = 0;
    for (const OnbCheckItem& it : items) n += it.done ? 1 : 0;
    return n;
}

} // namespace onb_intro

#include "core/async.h"

#include <QPointer>

namespace {

QCoro::Task<void> loadInto(QPointer<OnbChecklistLoad> self) {
    auto call = onb_intro::loadChecklist();
    QList<OnbCheckItem> items = co_await std::move(call);
    // The object may have been destroyed during the wait, so the pointer is tested before any use.
    if (!self) co_return;
    // Stored before the signal, so that slots of loaded find the list in place.
    self->items = std::move(items);
    emit self->loaded();
}

} // namespace

void OnbChecklistLoad::start() {
    // The flag is never cleared: a second call does nothing, even after failed reads.
    if (started_) return;
    started_ = true;
    async::detach(loadInto(QPointer<OnbChecklistLoad>(this)), QStringLiteral("onb checklist"));
}
