/*
 * Passes the flag to the desktop for the owner form: at construction, where it starts true, and on
 * each change.
 */
#include "components/TopMost.h"

#include "platform/desktop/Desktop.h"

#include <QWidget>

TTopMost::TTopMost(QWidget* ownerForm) : QObject(ownerForm), ownerWindow_(ownerForm) {
    ApplyTopMost();
}

void TTopMost::setTopMost(bool value) {
    if (value == topMost_)
        return;
    topMost_ = value;
    ApplyTopMost();
}

void TTopMost::ApplyTopMost() {
    platform::desktop().setTopMost(ownerWindow_, topMost_);
}
