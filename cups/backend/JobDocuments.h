// The documents of one print job, as the scheduler hands them to the backend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The PDF documents that follow one another in a job's data: a new one begins where "%PDF-"
// follows the "%%EOF" of the one before (line ends and blanks between them allowed).
std::vector<std::string_view> splitDocuments(std::string_view content);

// All pages of all documents, in order, as one PDF. On failure says why (naming the document
// by its position in the job).
bool joinDocuments(const std::vector<std::string_view>& documents, std::string& joined,
                   std::string& why);
