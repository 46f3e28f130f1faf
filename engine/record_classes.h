#pragma once
// The stored record classes of the engine: events, conditions, triggers and
// action records. Called by KSTRegisterAllClasses.

class KSTClassRegistry;

void KSTRegisterEngineRecordClasses(KSTClassRegistry& registry);
