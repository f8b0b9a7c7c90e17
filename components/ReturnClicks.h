#pragma once

class QAbstractButton;

// Return or Enter on the focused `button` clicks it, as Space does. The button is taken out of
// Qt's default-button scheme (made neither a default nor an auto-default button), so Return
// while another control has the focus, and Esc, still do nothing.
void clickOnReturn(QAbstractButton* button);
