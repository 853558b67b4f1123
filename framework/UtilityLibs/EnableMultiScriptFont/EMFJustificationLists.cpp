// The complex justification generator's nineteen glyph-name lists, in the order of gVCharLists.
// Every name must be known to the glyph-name database (resources/KolmDatabase.xml): the database
// script adds those the Adobe lists lack.
#include "EMFInternal.h"

namespace kolm::emf {
namespace {

// 0: space glyphs (the half-width space twice).
const char* const kSpaceNames[] = {
    "enspace", "ideographicspace", "nonbreakingspace", "space", "spacehackarabic", "spacehalfwidth",
    "spacehalfwidth", "spacevertical", "zerowidthspace", nullptr
};
// 1: initial forms that begin a jeem-like stroke.
const char* const kStartJeemInitialNames[] = {
    "jeeminitialarabic", "hahinitialarabic", "khahinitialarabic", "noonjeeminitialarabic",
    "tehhahinitialarabic", "tehjeeminitialarabic", "lamjeeminitialarabic", "lamhahinitialarabic",
    "lamkhahinitialarabic", "lammeemjeeminitialarabic", "lammeemhahinitialarabic",
    "lammeemkhahinitialarabic", nullptr
};
// 2: initial forms that begin a seen-like stroke.
const char* const kStartSeenInitialNames[] = {
    "seeninitialarabic", "sheeninitialarabic", "hehinitialarabic", "hehinitialaltonearabic", nullptr
};
// 3: other initial forms.
const char* const kOtherInitialNames[] = {
    "behinitialarabic", "tehinitialarabic", "thehinitialarabic", "tahinitialarabic",
    "zahinitialarabic", "aininitialarabic", "ghaininitialarabic", "fehinitialarabic",
    "qafinitialarabic", "kafinitialarabic", "laminitialarabic", "meeminitialarabic",
    "nooninitialarabic", "yehinitialarabic", "yehhamzaaboveinitialarabic", "dadinitialarabic",
    "alefmaksurainitialarabic", "sadinitialarabic", "pehinitialarabic", "tchehinitialarabic",
    "vehinitialarabic", "gafinitialarabic", "ttehinitialarabic", "behmeeminitialarabic",
    "yehmeeminitialarabic", "tehmeeminitialarabic", "lammeeminitialarabic", "noonmeeminitialarabic",
    "meemmeeminitialarabic", nullptr
};
// 4: medial forms of the jeem group.
const char* const kStartJeemMedialNames[] = {
    "jeemmedialarabic", "hahmedialarabic", "khahmedialarabic", "tchehmedialarabic", nullptr
};
// 5: medial forms of the seen group.
const char* const kStartSeenMedialNames[] = {
    "seenmedialarabic", "sheenmedialarabic", "hehmedialarabic", "hehmedialaltonearabic", nullptr
};
// 6: medial forms that end any stroke.
const char* const kEndCommonMedialNames[] = {
    "tahmedialarabic", "zahmedialarabic", "lammedialarabic", nullptr
};
// 7: medial forms that end a jeem stroke.
const char* const kEndJeemMedialNames[] = {
    "meemmedialarabic", nullptr
};
// 8: medial forms that end a seen stroke.
const char* const kEndSeenMedialNames[] = {
    "yehhamzaabovemedialarabic", "behmedialarabic", "tehmedialarabic", "thehmedialarabic",
    "yehmedialarabic", "alefmaksuramedialarabic", "pehmedialarabic", "ttehmedialarabic", nullptr
};
// 9: other medial forms.
const char* const kOtherMedialNames[] = {
    "sadmedialarabic", "dadmedialarabic", "ainmedialarabic", "ghainmedialarabic", "fehmedialarabic",
    "qafmedialarabic", "kafmedialarabic", "noonmedialarabic", "gafmedialarabic", "vehmedialarabic",
    nullptr
};
// 10: final forms that end any stroke.
const char* const kEndCommonFinalNames[] = {
    "rehfinalarabic", "zainfinalarabic", "dalfinalarabic", "thalfinalarabic", "tahfinalarabic",
    "zahfinalarabic", "lamfinalarabic", "ddalfinalarabic", "rrehfinalarabic", nullptr
};
// 11: final forms that end a jeem stroke.
const char* const kEndJeemFinalNames[] = {
    "meemfinalarabic", nullptr
};
// 12: final forms that end a seen stroke.
const char* const kEndSeenFinalNames[] = {
    "lamalefmaddaabovefinalarabic", "lamaleffinalarabic", "lamalefhamzaabovefinalarabic",
    "lamalefhamzabelowfinalarabic", "behfinalarabic", "tehfinalarabic", "thehfinalarabic",
    "alefmaksurafinalarabic", "yehfinalarabic", "pehfinalarabic", "ttehfinalarabic",
    "yehnoonfinalarabic", "behnoonfinalarabic", "tehnoonfinalarabic", nullptr
};
// 13: other final forms.
const char* const kOtherFinalNames[] = {
    "noonnoonfinalarabic", "yehbarreefinalarabic", "gaffinalarabic", "alefmaddaabovefinalarabic",
    "alefhamzaabovefinalarabic", "wawhamzaabovefinalarabic", "alefhamzabelowfinalarabic",
    "yehhamzaabovefinalarabic", "aleffinalarabic", "tehmarbutafinalarabic", "jeemfinalarabic",
    "hahfinalarabic", "khahfinalarabic", "seenfinalarabic", "sheenfinalarabic", "sadfinalarabic",
    "dadfinalarabic", "ainfinalarabic", "ghainfinalarabic", "fehfinalarabic", "qaffinalarabic",
    "kaffinalarabic", "noonfinalarabic", "hehfinalarabic", "wawfinalarabic",
    "noonghunnafinalarabic", "tchehfinalarabic", "hehfinalaltonearabic", "vehfinalarabic",
    "jehfinalarabic", nullptr
};
// 14: vowel marks.
const char* const kVowelNames[] = {
    "dammaarabic", "dammatanarabic", "fathaarabic", "fathatanarabic", "kasraarabic",
    "kasratanarabic", "shaddaarabic", "sukunarabic", "shaddadammaarabic", "shaddadammatanarabic",
    "shaddafathaarabic", "shaddakasraarabic", "shaddakasratanarabic", nullptr
};
// 15: the manual kashida.
const char* const kManualKashidaNames[] = {
    "tatweelarabic", nullptr
};
// 16: glyphs that can take a kashida.
const char* const kCanTakeKashidaNames[] = {
    "yehhamzaabovemedialarabic", "behmedialarabic", "tehmedialarabic", "thehmedialarabic",
    "jeemmedialarabic", "hahmedialarabic", "khahmedialarabic", "seenmedialarabic",
    "noonnoonfinalarabic", "yehnoonfinalarabic", "behnoonfinalarabic", "tehnoonfinalarabic",
    "yehbarreefinalarabic", "gaffinalarabic", "sheenmedialarabic", "sadmedialarabic",
    "dadmedialarabic", "tahmedialarabic", "zahmedialarabic", "ainmedialarabic", "ghainmedialarabic",
    "fehmedialarabic", "qafmedialarabic", "kafmedialarabic", "lammedialarabic", "meemmedialarabic",
    "noonmedialarabic", "hehmedialarabic", "yehmedialarabic", "alefmaddaabovefinalarabic",
    "alefhamzaabovefinalarabic", "wawhamzaabovefinalarabic", "alefhamzabelowfinalarabic",
    "yehhamzaabovefinalarabic", "aleffinalarabic", "behfinalarabic", "tehmarbutafinalarabic",
    "tehfinalarabic", "thehfinalarabic", "jeemfinalarabic", "hahfinalarabic", "khahfinalarabic",
    "dalfinalarabic", "thalfinalarabic", "rehfinalarabic", "zainfinalarabic", "seenfinalarabic",
    "sheenfinalarabic", "sadfinalarabic", "dadfinalarabic", "tahfinalarabic", "zahfinalarabic",
    "ainfinalarabic", "ghainfinalarabic", "fehfinalarabic", "qaffinalarabic", "kaffinalarabic",
    "lamfinalarabic", "meemfinalarabic", "noonfinalarabic", "hehfinalarabic", "wawfinalarabic",
    "alefmaksurafinalarabic", "yehfinalarabic", "lamalefmaddaabovefinalarabic",
    "alefmaksuramedialarabic", "gafmedialarabic", "noonghunnafinalarabic", "pehmedialarabic",
    "ttehmedialarabic", "tchehmedialarabic", "hehmedialaltonearabic", "vehmedialarabic",
    "pehfinalarabic", "ttehfinalarabic", "tchehfinalarabic", "hehfinalaltonearabic",
    "vehfinalarabic", "ddalfinalarabic", "rrehfinalarabic", "jehfinalarabic", "lamaleffinalarabic",
    "lamalefhamzaabovefinalarabic", "lamalefhamzabelowfinalarabic", nullptr
};
// 17: Arabic glyphs that take no part, in ascending byte order.
const char* const kNonparticipantNames[] = {
    "ainarabic", "aininitialarabic", "alefarabic", "alefhamzaabovearabic", "alefhamzabelowarabic",
    "alefmaddaabovearabic", "alefmaksuraarabic", "alefmaksurainitialarabic", "asteriskaltonearabic",
    "asteriskarabic", "beharabic", "behinitialarabic", "behmeeminitialarabic",
    "behmeemisolatedarabic", "commaarabic", "dadarabic", "dadinitialarabic", "dalarabic",
    "dammaarabic", "dammalowarabic", "dammatanaltonearabic", "dammatanarabic", "ddalarabic",
    "decimalseparatorarabic", "eightarabic", "eighthackarabic", "eightpersian", "fathaarabic",
    "fathalowarabic", "fathatanarabic", "feharabic", "fehinitialarabic", "fivearabic",
    "fivehackarabic", "fivepersian", "fourarabic", "fourhackarabic", "fourpersian", "gafarabic",
    "gafinitialarabic", "ghainarabic", "ghaininitialarabic", "haaltonearabic", "haharabic",
    "hahinitialarabic", "hamzaarabic", "heharabic", "hehfinalalttwoarabic",
    "hehhamzaabovefinalarabic", "hehhamzaaboveisolatedarabic", "hehinitialaltonearabic",
    "hehinitialarabic", "jeemarabic", "jeeminitialarabic", "jeharabic", "kafarabic",
    "kafinitialarabic", "kashidaautoarabic", "kashidaautonosidebearingarabic", "kasraarabic",
    "kasratanarabic", "khaharabic", "khahinitialarabic", "lamalefhamzaaboveisolatedarabic",
    "lamalefhamzabelowisolatedarabic", "lamalefisolatedarabic", "lamalefmaddaaboveisolatedarabic",
    "lamarabic", "lamhahinitialarabic", "laminitialarabic", "lamjeeminitialarabic",
    "lamkhahinitialarabic", "lamlamhehisolatedarabic", "lammeemhahinitialarabic",
    "lammeeminitialarabic", "lammeemjeeminitialarabic", "lammeemkhahinitialarabic", "meemarabic",
    "meeminitialarabic", "meemmeeminitialarabic", "meemmeemisolatedarabic", "ninearabic",
    "ninehackarabic", "ninepersian", "noonarabic", "noonghunnaarabic", "nooninitialarabic",
    "noonjeeminitialarabic", "noonjeemisolatedarabic", "noonmeeminitialarabic",
    "noonmeemisolatedarabic", "onearabic", "onehackarabic", "onepersian", "parenleftaltonearabic",
    "parenrightaltonearabic", "peharabic", "pehinitialarabic", "percentarabic", "qafarabic",
    "qafinitialarabic", "questionarabic", "reharabic", "rehyehaleflamarabic", "rreharabic",
    "sadarabic", "sadinitialarabic", "sallallahoualayhewasallamarabic", "seenarabic",
    "seeninitialarabic", "semicolonarabic", "sevenarabic", "sevenhackarabic", "sevenpersian",
    "shaddaarabic", "shaddadammaarabic", "shaddadammatanarabic", "shaddafathaarabic",
    "shaddakasraarabic", "shaddakasratanarabic", "sheenarabic", "sheeninitialarabic", "sixarabic",
    "sixhackarabic", "sixpersian", "spacehackarabic", "sukunarabic", "taharabic",
    "tahinitialarabic", "tatweelarabic", "tcheharabic", "tchehinitialarabic", "teharabic",
    "tehhahinitialarabic", "tehhahisolatedarabic", "tehinitialarabic", "tehjeeminitialarabic",
    "tehjeemisolatedarabic", "tehmarbutaarabic", "tehmeeminitialarabic", "tehmeemisolatedarabic",
    "thalarabic", "theharabic", "thehinitialarabic", "thousandsseparatorarabic", "threearabic",
    "threehackarabic", "threepersian", "tteharabic", "ttehinitialarabic", "twoarabic",
    "twohackarabic", "twopersian", "uni0670", "uni0671", "uni0672", "uni0673", "uni0674", "uni0675",
    "uni0676", "uni0677", "uni0678", "uni067a", "uni067b", "uni067c", "uni067d", "uni067f",
    "uni0680", "uni0681", "uni0682", "uni0683", "uni0684", "uni0685", "uni0687", "uni0689",
    "uni068a", "uni068b", "uni068c", "uni068d", "uni068e", "uni068f", "uni0690", "uni0692",
    "uni0693", "uni0694", "uni0695", "uni0696", "uni0697", "uni0699", "uni069a", "uni069b",
    "uni069c", "uni069d", "uni069e", "uni069f", "uni06a0", "uni06a1", "uni06a2", "uni06a3",
    "uni06a5", "uni06a6", "uni06a7", "uni06a8", "uni06a9", "uni06aa", "uni06ab", "uni06ac",
    "uni06ad", "uni06ae", "uni06b0", "uni06b1", "uni06b2", "uni06b3", "uni06b4", "uni06b5",
    "uni06b6", "uni06b7", "uni06bb", "uni06bc", "uni06bd", "uni06be", "uni06c0", "uni06c1",
    "uni06c2", "uni06c3", "uni06c4", "uni06c5", "uni06c6", "uni06c7", "uni06c8", "uni06c9",
    "uni06ca", "uni06cb", "uni06cc", "uni06cd", "uni06ce", "uni06d0", "uni06d3", "uni06d4",
    "uni06d5", "uni06d6", "uni06d7", "uni06d8", "uni06d9", "uni06da", "uni06db", "uni06dc",
    "uni06dd", "uni06de", "uni06df", "uni06e0", "uni06e1", "uni06e2", "uni06e3", "uni06e4",
    "uni06e5", "uni06e6", "uni06e7", "uni06e8", "uni06e9", "uni06ea", "uni06eb", "uni06ec",
    "uni06ed", "unifb51", "unifb53", "unifb54", "unifb55", "unifb5b", "unifb5c", "unifb5d",
    "unifb5f", "unifb60", "unifb61", "unifb63", "unifb64", "unifb65", "unifb6f", "unifb70",
    "unifb71", "unifb73", "unifb74", "unifb75", "unifb77", "unifb78", "unifb79", "unifb7f",
    "unifb80", "unifb81", "unifb83", "unifb85", "unifb87", "unifb8f", "unifb90", "unifb91",
    "unifb97", "unifb98", "unifb99", "unifb9b", "unifb9c", "unifb9d", "unifba1", "unifba2",
    "unifba3", "unifba7", "unifba8", "unifba9", "unifbab", "unifbac", "unifbad", "unifbb1",
    "unifbd4", "unifbd5", "unifbd6", "unifbd8", "unifbda", "unifbdc", "unifbdf", "unifbe1",
    "unifbe3", "unifbe5", "unifbe6", "unifbe7", "unifbe8", "unifbe9", "unifbea", "unifbeb",
    "unifbec", "unifbed", "unifbee", "unifbef", "unifbf0", "unifbf1", "unifbf2", "unifbf3",
    "unifbf4", "unifbf5", "unifbf6", "unifbf7", "unifbf8", "unifbf9", "unifbfa", "unifbfb",
    "unifbfd", "unifbfe", "unifbff", "unifc00", "unifc01", "unifc02", "unifc03", "unifc04",
    "unifc05", "unifc06", "unifc07", "unifc09", "unifc0a", "unifc0d", "unifc0f", "unifc10",
    "unifc11", "unifc12", "unifc13", "unifc14", "unifc15", "unifc16", "unifc17", "unifc18",
    "unifc19", "unifc1a", "unifc1b", "unifc1c", "unifc1d", "unifc1e", "unifc1f", "unifc20",
    "unifc21", "unifc22", "unifc23", "unifc24", "unifc25", "unifc26", "unifc27", "unifc28",
    "unifc29", "unifc2a", "unifc2b", "unifc2c", "unifc2d", "unifc2e", "unifc2f", "unifc30",
    "unifc31", "unifc32", "unifc33", "unifc34", "unifc35", "unifc36", "unifc37", "unifc38",
    "unifc39", "unifc3a", "unifc3b", "unifc3c", "unifc3d", "unifc3e", "unifc3f", "unifc40",
    "unifc41", "unifc42", "unifc43", "unifc44", "unifc45", "unifc46", "unifc47", "unifc49",
    "unifc4a", "unifc4c", "unifc4d", "unifc4f", "unifc50", "unifc51", "unifc52", "unifc53",
    "unifc54", "unifc55", "unifc56", "unifc57", "unifc59", "unifc5a", "unifc5b", "unifc5c",
    "unifc5d", "unifc63", "unifc64", "unifc65", "unifc66", "unifc67", "unifc68", "unifc69",
    "unifc6a", "unifc6b", "unifc6c", "unifc6e", "unifc6f", "unifc70", "unifc71", "unifc72",
    "unifc74", "unifc75", "unifc76", "unifc77", "unifc78", "unifc79", "unifc7a", "unifc7b",
    "unifc7c", "unifc7d", "unifc7e", "unifc7f", "unifc80", "unifc81", "unifc82", "unifc83",
    "unifc84", "unifc85", "unifc86", "unifc87", "unifc88", "unifc89", "unifc8a", "unifc8b",
    "unifc8c", "unifc8e", "unifc8f", "unifc90", "unifc91", "unifc92", "unifc93", "unifc95",
    "unifc96", "unifc97", "unifc98", "unifc99", "unifc9a", "unifc9b", "unifc9c", "unifc9d",
    "unifc9e", "unifca0", "unifca3", "unifca5", "unifca6", "unifca7", "unifca8", "unifca9",
    "unifcaa", "unifcab", "unifcac", "unifcad", "unifcae", "unifcaf", "unifcb0", "unifcb1",
    "unifcb2", "unifcb3", "unifcb4", "unifcb5", "unifcb6", "unifcb7", "unifcb8", "unifcb9",
    "unifcba", "unifcbb", "unifcbc", "unifcbd", "unifcbe", "unifcbf", "unifcc0", "unifcc1",
    "unifcc2", "unifcc3", "unifcc4", "unifcc5", "unifcc6", "unifcc7", "unifcc8", "unifccd",
    "unifcce", "unifccf", "unifcd0", "unifcd3", "unifcd4", "unifcd6", "unifcd7", "unifcd8",
    "unifcd9", "unifcda", "unifcdb", "unifcdc", "unifcde", "unifcdf", "unifce0", "unifce1",
    "unifce2", "unifce3", "unifce4", "unifce5", "unifce6", "unifce7", "unifce8", "unifce9",
    "unifcea", "unifceb", "unifcec", "unifced", "unifcee", "unifcef", "unifcf0", "unifcf1",
    "unifcf2", "unifcf3", "unifcf4", "unifcf5", "unifcf6", "unifcf7", "unifcf8", "unifcf9",
    "unifcfa", "unifcfb", "unifcfc", "unifcfd", "unifcfe", "unifcff", "unifd00", "unifd01",
    "unifd02", "unifd03", "unifd04", "unifd05", "unifd06", "unifd07", "unifd08", "unifd09",
    "unifd0a", "unifd0b", "unifd0c", "unifd0d", "unifd0e", "unifd0f", "unifd10", "unifd11",
    "unifd12", "unifd13", "unifd14", "unifd15", "unifd16", "unifd17", "unifd18", "unifd19",
    "unifd1a", "unifd1b", "unifd1c", "unifd1d", "unifd1e", "unifd1f", "unifd20", "unifd21",
    "unifd22", "unifd23", "unifd24", "unifd25", "unifd26", "unifd27", "unifd28", "unifd29",
    "unifd2a", "unifd2b", "unifd2c", "unifd2d", "unifd2e", "unifd2f", "unifd30", "unifd31",
    "unifd32", "unifd33", "unifd34", "unifd35", "unifd36", "unifd37", "unifd38", "unifd39",
    "unifd3a", "unifd3b", "unifd3c", "unifd3d", "unifd50", "unifd51", "unifd52", "unifd53",
    "unifd54", "unifd55", "unifd56", "unifd57", "unifd58", "unifd59", "unifd5a", "unifd5b",
    "unifd5c", "unifd5d", "unifd5e", "unifd5f", "unifd60", "unifd61", "unifd62", "unifd63",
    "unifd64", "unifd65", "unifd66", "unifd67", "unifd68", "unifd69", "unifd6a", "unifd6b",
    "unifd6c", "unifd6d", "unifd6e", "unifd6f", "unifd70", "unifd71", "unifd72", "unifd73",
    "unifd74", "unifd75", "unifd76", "unifd77", "unifd78", "unifd79", "unifd7a", "unifd7b",
    "unifd7c", "unifd7d", "unifd7e", "unifd7f", "unifd80", "unifd81", "unifd82", "unifd83",
    "unifd84", "unifd85", "unifd86", "unifd87", "unifd89", "unifd8a", "unifd8b", "unifd8c",
    "unifd8d", "unifd8e", "unifd8f", "unifd92", "unifd93", "unifd94", "unifd95", "unifd96",
    "unifd97", "unifd98", "unifd99", "unifd9a", "unifd9b", "unifd9c", "unifd9d", "unifd9e",
    "unifd9f", "unifda0", "unifda1", "unifda2", "unifda3", "unifda4", "unifda5", "unifda6",
    "unifda7", "unifda8", "unifda9", "unifdaa", "unifdab", "unifdac", "unifdad", "unifdae",
    "unifdaf", "unifdb0", "unifdb1", "unifdb2", "unifdb3", "unifdb4", "unifdb5", "unifdb6",
    "unifdb7", "unifdb8", "unifdb9", "unifdba", "unifdbb", "unifdbc", "unifdbd", "unifdbe",
    "unifdbf", "unifdc0", "unifdc1", "unifdc2", "unifdc3", "unifdc4", "unifdc5", "unifdc6",
    "unifdc7", "unifdf0", "unifdf1", "unifdf3", "unifdf4", "unifdf5", "unifdf6", "unifdf7",
    "unifdf8", "unifdf9", "unife70", "unife71", "unife72", "unife74", "unife76", "unife77",
    "unife78", "unife79", "unife7a", "unife7b", "unife7c", "unife7d", "unife7e", "unife7f",
    "veharabic", "vehinitialarabic", "wawarabic", "wawhamzaabovearabic", "yeharabic",
    "yehbarreearabic", "yehhamzaabovearabic", "yehhamzaaboveinitialarabic", "yehinitialarabic",
    "yehmeeminitialarabic", "yehmeemisolatedarabic", "yehthreedotsbelowarabic", "zaharabic",
    "zahinitialarabic", "zainarabic", "zeroarabic", "zerohackarabic", "zeropersian",
    "zerowidthjoiner", nullptr
};
// 18: the automatic kashidas.
const char* const kAutomaticKashidaNames[] = {
    "kashidaautonosidebearingarabic", "kashidaautoarabic", nullptr
};
}  // namespace

// The position in this table is the list's number, so the entries have to stay in the order of
// gVCharLists: kVowelNames is entry 14 because fourteen lists precede it. An initializer too many
// for kEMFJustListCount does not compile, but one too few leaves a null pointer at the end. Each
// list ends at its own nullptr and carries no length, so a reader walks it to that null. The lists
// overlap: "behmedialarabic" is in 8 and 16, "tatweelarabic" in 15 and 17, "kashidaautoarabic" in
// 17 and 18. A name added to list 17 goes at its place in byte order, digits before letters.
const char* const* const kJustificationNameLists[kEMFJustListCount] = {
    kSpaceNames, kStartJeemInitialNames, kStartSeenInitialNames,
    kOtherInitialNames, kStartJeemMedialNames, kStartSeenMedialNames,
    kEndCommonMedialNames, kEndJeemMedialNames, kEndSeenMedialNames,
    kOtherMedialNames, kEndCommonFinalNames, kEndJeemFinalNames,
    kEndSeenFinalNames, kOtherFinalNames, kVowelNames,
    kManualKashidaNames, kCanTakeKashidaNames, kNonparticipantNames,
    kAutomaticKashidaNames,
};

}  // namespace kolm::emf
