#pragma once
// GTK's own dialogs (the file chooser's "A file named ... already exists",
// "The filename is too long") come without a title; the task switcher and
// screen readers then find a window of no name.
namespace qel::gtk {

// From now on every GTK window mapped without a title takes one: a message
// dialog its message, another the title of the window it stands over, else
// the program's name.
void NameUntitledGtkWindows();

}  // namespace qel::gtk
