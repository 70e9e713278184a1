#pragma once

#include <cstdint>

extern "C" {

// Reports the record CalData/<recordName>.ini of the current folder to the log server named by
// [SERVER] Log in Kestrup.ini of the current folder: one GET of /port/addlog.asp with the
// record's name as imei, `model` as model and the record's first word as data. Returns -1 when
// there is no such record (nothing is sent); -2 when the request cannot be made or sent, or the
// server does not answer within 10 s (connect and answer each; one log line says why); 0 once
// the server has answered, whatever its status, or closed the connection.
__attribute__((visibility("default"))) std::int32_t Quillom(const char* recordName,
                                                            const char* model);
}
