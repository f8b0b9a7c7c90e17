#pragma once

class QAbstractButton;

// Return or Enter on the focused `button` clicks it, as Space does. The button takes no part in
// Qt's default-button scheme (it is neither a default nor an auto-default button), so Return
// while another control has the focus, and Esc, still do nothing.
void clickOnReturn(QAbstractButton* button);
