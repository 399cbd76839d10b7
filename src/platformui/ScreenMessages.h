#pragma once

// From here on, message boxes are shown on the screen with QMessageBox; before, they go to the console.
void InstallScreenMessages();
