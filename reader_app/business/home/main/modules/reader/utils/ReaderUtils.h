#pragma once

class BookInfoModel;

class ReaderUtils {
public:
    // The share of the book before the reading position, from its chapter and its paragraph
    // within the chapter: 0 without chapters or with a chapter index outside the list.
    static double calculateProgress(const BookInfoModel &book);
};
