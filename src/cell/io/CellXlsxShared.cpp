/*
 * Reads one zip entry whole into a byte array, sized beforehand from the size the zip's directory
 * states.
 */
#include "cell/io/CellXlsxShared.h"

bool ReadXlsxEntry(zip_t* z, const QString& name, QByteArray& out)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, n.constData(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    if (st.size > 512u * 1024u * 1024u) return false;
    zip_file_t* f = zip_fopen(z, n.constData(), 0);
    if (!f) return false;
    out.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // A read may return less than asked for, so it repeats; an early end or an error leaves got
    // short and the result false.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t k = zip_fread(f, out.data() + got, st.size - zip_uint64_t(got));
        if (k <= 0) break;
        got += k;
    }
    zip_fclose(f);
    return got == zip_int64_t(st.size);
}
