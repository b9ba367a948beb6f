#include "shell/nav.h"

Shell& Shell::instance() {
    static Shell s;
    return s;
}

AppTab Shell::tab() { return instance().tab_; }
void Shell::setTab(AppTab tab) {
    instance().tab_ = tab;
    emit instance().changed();
}
QString Shell::kassaView() { return instance().kassaView_; }
const std::optional<Json>& Shell::kassaItem() { return instance().kassaItem_; }
int Shell::deskPages() { return instance().deskPages_; }

void Shell::reset() {
    auto& s = instance();
    s.tab_ = AppTab::Home;
    s.kassaView_ = QStringLiteral("sale");
    s.kassaItem_.reset();
    s.deskPages_ = 0;
    emit s.changed();
}

QString Shell::postponedTermsVersion() { return instance().postponed_; }
void Shell::setPostponedTermsVersion(const QString& version) { instance().postponed_ = version; }

void Shell::resetState() {
    auto& s = instance();
    s.tab_ = AppTab::Home;
    s.kassaView_ = QStringLiteral("sale");
    s.kassaItem_.reset();
    s.deskPages_ = 0;
    s.postponed_.clear();
}

namespace {
QList<const QWidget*>& recorded() {
    static QList<const QWidget*> r;
    return r;
}
} // namespace

bool DeskChrome::hides(const QWidget* route) {
    if (!route) return false;
    const auto& r = recorded();
    return (r.size() > 0 && r[0] == route) || (r.size() > 1 && r[1] == route);
}
void DeskChrome::record(const QWidget* route) {
    if (route && !recorded().contains(route)) recorded().append(route);
}
void DeskChrome::clear() { recorded().clear(); }
