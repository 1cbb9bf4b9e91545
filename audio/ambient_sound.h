// Ambient sound: the looping music and the scheduler of positional night sounds.
#pragma once

void startAmbientSound();
void updateAmbientSound();
void startEffect();
