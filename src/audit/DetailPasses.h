#pragma once

// Puts the passes over the detail rows and the inventory system into their audit slots.
void RegisterBetweenTablePasses();
