#include "ui/WindowHub.h"

#include <QHash>

namespace dh {
namespace {
struct State {
    QHash<int, WindowHub::Handler> handlers;
    std::function<void(bool, std::function<void()>)> cacheClearer;
    std::function<bool(const HandOffItem &)> handOff;
    std::function<void(bool)> showDownloads;
    std::function<bool(QWidget *)> askSaveLocation;
};
State &state() {
    static State s;
    return s;
}
} // namespace

void WindowHub::Register(Action action, Handler handler) {
    state().handlers[int(action)] = std::move(handler);
}
bool WindowHub::Has(Action action) {
    return bool(state().handlers.value(int(action)));
}

bool WindowHub::Run(Action action, QWidget *caller) {
    const Handler h = state().handlers.value(int(action));
    if (!h)
        return false;
    h(caller);
    return true;
}

void WindowHub::SetCacheClearer(std::function<void(bool, std::function<void()>)> clearer) {
    state().cacheClearer = std::move(clearer);
}
bool WindowHub::ClearBrowserCache(bool report, std::function<void()> done) {
    if (!state().cacheClearer) {
        if (done)
            done();
        return false;
    }
    state().cacheClearer(report, std::move(done));
    return true;
}

void WindowHub::SetHandOff(std::function<bool(const HandOffItem &)> handOff) {
    state().handOff = std::move(handOff);
}
bool WindowHub::HasHandOff() {
    return bool(state().handOff);
}
bool WindowHub::HandOff(const HandOffItem &item) {
    return state().handOff ? state().handOff(item) : false;
}

void WindowHub::SetSaveLocationAsker(std::function<bool(QWidget *)> ask) {
    state().askSaveLocation = std::move(ask);
}
bool WindowHub::AskSaveLocation(QWidget *caller) {
    return state().askSaveLocation && state().askSaveLocation(caller);
}

void WindowHub::SetShowDownloads(std::function<void(bool)> show) {
    state().showDownloads = std::move(show);
}
void WindowHub::ShowDownloads(bool restore) {
    if (state().showDownloads)
        state().showDownloads(restore);
}

} // namespace dh
