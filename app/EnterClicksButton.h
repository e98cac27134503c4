#pragma once
// Enter on a focused push button clicks it, as Space does, as native push buttons do.
// None of the window's buttons is its default, so Enter elsewhere still clicks nothing;
// a screen-reader user, who presses Enter on whatever has the focus, relies on this.

class QPushButton;

namespace korvanta {

// Makes Return and Enter (the keypad's too), pressed without other modifiers and not
// repeated, click `button` while it has the focus. The filter belongs to the button.
void clickOnEnter(QPushButton& button);

}  // namespace korvanta
