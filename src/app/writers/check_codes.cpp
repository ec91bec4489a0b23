// check's message codes.
#include "app/writers/check_codes.h"

#include <regex>
#include <vector>

namespace {

// Once given, a code keeps its message: a new message gets the next number,
// and a message dropped leaves its number unused.
const CheckCode kCodes[] = {
    {"Q001", "the file can't be read", true,
     "no such file, a folder, a named pipe or a device, or no permission to read it",
     "name the file (check reads PIXELS.DEF of the current directory by default)"},
    {"Q002", "SEED missing", true, "the word SEED, in capitals, is nowhere in the file",
     "write SEED = n; before the first section, n from 0 to 65535"},
    {"Q003", "SEED \".*\" is not a whole number", false,
     "SEED's number has a fraction, a sign or letters, or is above 65535; the program keeps "
     "the low 16 bits of its whole part",
     "write the number the message says the program uses, or another from 0 to 65535"},
    {"Q004", "AUTHOR missing", true, "the word AUTHOR, in capitals, is nowhere in the file",
     "write AUTHOR = name; before the first section"},
    {"Q005", "AUTHOR is empty", false, "nothing stands between AUTHOR's = and ;",
     "write the name shown on the title"},
    {"Q006", "AUTHOR is [0-9]+ characters long", false, "the title shows 39 characters of the name",
     "shorten the name to 39 characters"},
    {"Q007", "';' too early: SEED", false, "SEED or AUTHOR has no = before its ;",
     "write SEED = n; and AUTHOR = name;"},
    {"Q008", "the file has LF line ends", true,
     "the file was saved with Unix line ends; the program finds a section header only with CR LF",
     "quorvelt check --fix, unix2dos, or save with DOS (CR LF) line ends"},
    {"Q009", "section header \".*\" will not be found", false,
     "a line that is meant as a header but differs from TYPE n; or MODEL n; (case, blanks, "
     "leading zeros, the ;, the CR LF)",
     "write it exactly as the message says; quorvelt check --fix does when the line stands alone "
     "and the header is not there already"},
    {"Q010", "(TYPE|MODEL) [0-9]+ is beyond the last", false,
     "the program reads TYPE 0 to 249 and MODEL 0 to 399", "remove the section or renumber it"},
    {"Q011", "(TYPE|MODEL) [0-9]+ is never read", false,
     "sections are read from 0 up to the first missing number",
     "add the missing section or renumber the ones after it"},
    {"Q012", "(TYPE|MODEL) [0-9]+ appears again", false, "two sections have the same header",
     "renumber or remove the second; only the first is read"},
    {"Q013", "no pixel types: the first section", true, "no exact TYPE 0; header with CR LF",
     "begin the first section with TYPE 0;"},
    {"Q014", "more than 250 pixel types", false, "the program reads TYPE 0 to 249",
     "move what is beyond TYPE 249 into fewer types"},
    {"Q015", "ENDPIXEL missing", false,
     "a section runs to the end of the file or into the next header",
     "end the section with ENDPIXEL;"},
    {"Q016", "unknown keyword", false,
     "a word that is not a keyword where an element begins: a misspelling, a comment inside a "
     "section, or a missing comma after the keyword",
     "write the keyword meant (check suggests a near one) and put comments outside the sections"},
    {"Q017", "ASSOCIATEDFILE needs a name", false, "ASSOCIATEDFILE, ; with nothing between",
     "write the panorama's name (a type) or the role (a model)"},
    {"Q018", "missing parameter", false, "the ; comes before the keyword's last number",
     "write every number the keyword takes"},
    {"Q019", "definition too long", false,
     "120 or more elements in one section (DETAIL, COLLISION and FORBIDDEN count)",
     "split the drawing over fewer, larger elements"},
    {"Q020", "GRID too fine", false, "a GRID count above 1000",
     "use a count of at most 1000 cells a side"},
    {"Q021", "panorama .* has [0-9]+ bytes", false,
     "the pixel type's panorama file is shorter than the program reads",
     "make the panorama whole (408956 bytes)"},
    {"Q022", "panorama .* is missing", false,
     "the type's ASSOCIATEDFILE names a panorama that is not beside the file",
     "put NAME.atm beside the definition file, or correct the name"},
    {"Q023", "TEXT has characters the font lacks", false,
     "the stroke font has capitals, digits and some signs only: the others are drawn as blanks",
     "write the text in capitals without accents"},
    {"Q024", "TEXT is [0-9]+ characters long", false, "a TEXT keeps 39 characters",
     "shorten the text, or split it over two TEXTs"},
    {"Q025", "';' missing\\? number", false,
     "a number runs into the next keyword: the ; between them is missing",
     "write the ; after the number"},
    {"Q026", "number [0-9]+ of [A-Z]+ is \"", false,
     "a number with something after it is read as its longest start that is a number",
     "write the number alone"},
    {"Q027", "';' missing\\? \"", false,
     "a keyword stands after the element's numbers: the ; between them is missing",
     "write the ; after the numbers"},
    {"Q028", "\".*\" after the [0-9]+ numbers of", false,
     "more numbers or words than the keyword takes before its ;", "remove what is ignored"},
    {"Q029", "plane .* of [A-Z]+ is not", false, "a plane number other than 0, 1 or 2",
     "write 0, 1 or 2"},
    {"Q030", "zero step", false,
     "a step or count of 0 or less (SPIRAL: exactly 0): the program stops when it draws it",
     "write a number above 0"},
    {"Q031", "[A-Z]+ step .* draws nothing, at every detail level", false,
     "the step is so large that the element draws nothing", "make the step smaller"},
    {"Q032", "[A-Z]+ step .* widens", false,
     "at coarser levels of detail the program widens steps, and this one then draws nothing, a "
     "point or a line",
     "make the step smaller, or the TOTALMASS smaller so that the level is not drawn"},
    {"Q033", "heavy drawing", false,
     "the definition's finest drawing takes a tenth of a second or more a frame",
     "use larger steps or fewer elements (the heaviest is named)"},
    {"Q034", "[0-9]+ definitions close at once", false,
     "more than 13 types and models are close at once at the pixels named: the program stops "
     "with Too many close zandovir!!!",
     "make the TOTALMASS of the types named smaller, or keep heavy pixels apart"},
    {"Q035", "no pixel types: the file has CR line ends alone", true,
     "the file was saved with CR line ends alone; the program finds a section header only with "
     "CR LF",
     "quorvelt check --fix, or save with DOS (CR LF) line ends"},
    {"Q036", "more than 400 object models", false, "the program reads MODEL 0 to 399",
     "move what is beyond MODEL 399 into fewer models"},
    {"Q037", "[A-Z]+ comes after the fourth DETAIL", false,
     "each of the levels 3, 2, 1 and 0 ends at one DETAIL: what follows a fourth DETAIL is drawn "
     "at no level",
     "remove the extra DETAIL, or move the elements before it"},
    {"Q038", "TOTALMASS .* makes (TYPE|MODEL) [0-9]+ invisible", false,
     "a TOTALMASS of 0 or less: a type is drawn in full only nearer than its total mass, and its "
     "far point is as bright as the mass in thousands",
     "give TOTALMASS the distance the type is seen from (10000 when left out)"},
    {"Q039", "the docking point .* is inside the", false,
     "the DOCK point is inside a box the pilot can't step onto (more than 70 up or down) or may "
     "not enter, so he can't take a step when he climbs out",
     "move the docking point out of the box, or bring the box's top within a step of the floor"},
    {"Q040", "TEXT has no words", false,
     "a TEXT with nothing after its seventh number draws its last number",
     "put the words after the seventh number"},
    {"Q041", "TEXT loses characters", false,
     "the reader skips blanks and bytes beyond ASCII (accented letters) in a TEXT",
     "write _ for a blank, and letters without accents"},
    {"Q042", "TEXT has %D", false,
     "%D with a capital D is drawn as it stands; the pixel's number is %d",
     "write %d with a lower-case d"},
    {"Q043", "ASSOCIATEDFILE \".*\" is no role", false,
     "a model's ASSOCIATEDFILE gives it a role only when the name begins with a role word "
     "(the message lists them)",
     "begin the name with a role word, or leave ASSOCIATEDFILE out"},
    {"Q044", "a NUL byte hides", false,
     "a zero byte before SEED, AUTHOR or a section header ends the text the program searches, so "
     "it does not find what stands behind it",
     "remove the NUL byte"},
};

// Builds the regular expressions of the table's message starts on the first call and hands out the
// same vector afterwards. Compiling a regex costs far more than trying one, and Checker::add looks
// up a code for every diagnostic it lists, up to kMostListedDiagnostics of them. Element i belongs
// to kCodes[i]; check_code_of relies on that pairing to get from a match back to its row.
const std::vector<std::regex>& patterns() {
    // A function-local static is initialised once, even when several threads make the first call
    // together, and lives until the program ends, so the reference returned stays good. The lambda
    // lets the filled vector be const from the start.
    static const std::vector<std::regex> compiled = [] {
        std::vector<std::regex> all;
        // Every row must add exactly one regex, in table order. Skipping a row here, or sorting
        // the result, would shift the indices and give messages the code of another row.
        for (const CheckCode& c : kCodes) {
            // The patterns need this grammar: they use groups with alternatives, as in
            // (TYPE|MODEL), and a backslash before a question mark that is meant literally. A
            // malformed pattern still compiles as C++, being only a string; the constructor throws
            // std::regex_error at the first lookup instead. The static then stays uninitialised
            // and the next call tries again, so a new row is tested by looking up any message.
            all.emplace_back(c.start, std::regex::ECMAScript);
        }
        return all;
    }();
    return compiled;
}

} // namespace

// Gives the whole table to a caller that walks through it. The rows have static storage: the
// caller frees nothing, and the pointer and the strings in the rows stay valid for the whole run.
// `count` is written without a test, so it must not be null.
const CheckCode* check_codes(size_t* count) {
    *count = sizeof kCodes / sizeof kCodes[0];
    // The division above gives rows, not bytes, 44 as the table stands. It works only while kCodes
    // is a true array in this file; through the pointer returned here sizeof would give the size
    // of a pointer, which is why the count travels separately.
    return kCodes;
}

// Tries the patterns in table order and returns the first row that fits, so the wording of a
// message decides its code: rewording one where it is written means changing its pattern too.
// Checker::add passes the text after printable() has escaped it, and takes nullptr as an ordinary
// answer: the diagnostic is kept with an empty code and still shows its source line.
const CheckCode* check_code_of(const std::string& message) {
    const std::vector<std::regex>& all = patterns();
    // Order matters where two patterns could fit one message: the lower row wins, so a broad
    // pattern placed before a narrower one would hide it. For "AUTHOR is 45 characters long" the
    // rows at 0 to 4 fail, among them "AUTHOR is empty", and i = 5 gives Q006.
    for (size_t i = 0; i < all.size(); ++i) {
        // match_continuous ties the match to the message's first character, while regex_search,
        // unlike regex_match, lets any text follow the pattern. Without the flag, words quoted
        // from the checked file in the middle of a message could pick the code. A message ending
        // "step 45 widens to 90 at detail level 1, which draws nothing: element 2 of TYPE 0" fails
        // Q031, which wants ", at every detail level" right after "draws nothing", and goes on to
        // Q032.
        if (std::regex_search(message, all[i], std::regex_constants::match_continuous)) {
            // The address points into the static table, not at a copy, so the caller may keep it
            // and read whole_file, cause and fix from the same row.
            return &kCodes[i];
        }
    }
    return nullptr;
}
