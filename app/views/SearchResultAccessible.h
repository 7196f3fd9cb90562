#pragma once

// Makes the recipient search's hits readable to assistive technology: the list has one child
// per hit, whose name is the hit's name, label and number. Installed once per process.
void installResultListAccessibility();
