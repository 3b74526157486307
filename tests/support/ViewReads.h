#pragma once
// A view's page reads, waited for: tests that read a page step by step.
#include "net/BrowserView.h"

namespace dh::test {

PageSnapshot SnapshotOf(BrowserView &view, int timeoutMs = kScriptTimeoutMs);
QList<SnapInput> InputsOf(BrowserView &view, int timeoutMs = kScriptTimeoutMs);
int ElementIdOf(BrowserView &view, const QString &id, int timeoutMs = kScriptTimeoutMs);
bool ClickOn(BrowserView &view, int handle);
bool SetValueOn(BrowserView &view, int handle, const QString &value);

} // namespace dh::test
