#pragma once
// A customer card over a root navigator with the notices shown on it: a
// pushed page card or one embedded in a panel of the first page, and the
// shown widgets and notice texts the tests read.

#include "core/async.h"
#include "screens/customers/customer_detail.h"
#include "support/notice_window.h"
#include "support/wait.h"

#include <QVBoxLayout>
#include <QWidget>

namespace support {

struct CardHost : NoticeWindow {
    QWidget* home = new QWidget;
    explicit CardHost(int width, int height = 860) { mount(home, width, height); }
    CustomerDetailPage* open(int64_t id) {
        async::detach(customer_detail::openCustomer(home, id), QStringLiteral("test open"));
        spinUntil([&] { return root.depth() == 2; });
        return qobject_cast<CustomerDetailPage*>(root.top()->widget());
    }
    // A card in a 380 wide panel of the first page, as the customers tab's desk holds it.
    CustomerDetailPage* embed(int64_t id) {
        auto* lay = new QVBoxLayout(home);
        auto* card = new CustomerDetailPage(id, true);
        card->setFixedWidth(380);
        lay->addWidget(card);
        return card;
    }
    void clearToasts() {
        messenger.clearQueue();
        messenger.hideCurrent();
        spinFor(350);
    }
    template <class T>
    T* shown(const char* name = nullptr) const {
        for (T* w : name ? root.findChildren<T*>(QString::fromLatin1(name)) : root.findChildren<T*>())
            if (w->isVisibleTo(&root)) return w;
        return nullptr;
    }
};

inline bool cardLoaded(CustomerDetailPage* card) {
    return card && spinUntil([&] { return card->state()->detail().has_value(); });
}

} // namespace support
